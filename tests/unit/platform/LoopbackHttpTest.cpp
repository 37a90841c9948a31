// The loopback probe's exchange, apart from the sockets: the request it sends,
// when it has read enough, and how it judges the answer.
#include "platform/LoopbackHttp.h"

#include <gtest/gtest.h>

#include <string>

namespace tv {
namespace {

using platform::HttpProbe;
using Outcome = HttpProbe::Outcome;

// The port appears only in the Host header, while the path goes into the request line as given,
// query included. HTTP/1.0 with "Connection: close" lets the end of the answer show as the end of
// the connection.
TEST(LoopbackHttp, TheRequestIsAPlainHttp10GetThatClosesTheConnection) {
    EXPECT_EQ(platform::LoopbackGetRequest(8080, "/tarvo/index.php?a=1"),
              "GET /tarvo/index.php?a=1 HTTP/1.0\r\nHost: 127.0.0.1:8080\r\nConnection: close\r\n\r\n");
}

// A bare "\n" ends the head as well as "\r\n", so a server that speaks another protocol does not
// keep the probe waiting. Without any line end the size decides: one byte below kHttpHeadLimit
// asks for more, exactly at the limit reading stops.
TEST(LoopbackHttp, ReadingStopsAtTheFirstLineEndOrAtTheLimit) {
    EXPECT_FALSE(platform::HttpHeadComplete(""));
    EXPECT_FALSE(platform::HttpHeadComplete("HTTP/1.1 200 O"));
    EXPECT_TRUE(platform::HttpHeadComplete("HTTP/1.1 200 OK\r\n"));
    EXPECT_TRUE(platform::HttpHeadComplete("SSH-2.0\n"));
    EXPECT_FALSE(platform::HttpHeadComplete(std::string(platform::kHttpHeadLimit - 1, 'x')));
    EXPECT_TRUE(platform::HttpHeadComplete(std::string(platform::kHttpHeadLimit, 'x')));
}

// The code must be a number of three digits after one space: 100 and 999 pass, 99 and -200 do not.
// An error status such as 500 still counts as Answered. Only an empty head is NoAnswer; three zero
// bytes are an answer, though NotHttp.
TEST(LoopbackHttp, JudgesTheStatusLine) {
    struct Case {
        std::string head;
        Outcome outcome;
        int status;
    } cases[] = {
        {"HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok", Outcome::Answered, 200},
        {"HTTP/1.1 401 Unauthorized\r\n", Outcome::Answered, 401},
        {"HTTP/1.0 500 Internal Server Error\r\n", Outcome::Answered, 500},
        {"HTTP/1.1 302", Outcome::Answered, 302},  // cut short after the code
        {"HTTP/2.0 404 Not Found\r\n", Outcome::Answered, 404},
        {"HTTP/1.1 100 Continue\r\n", Outcome::Answered, 100},
        {"HTTP/1.1 999 x\r\n", Outcome::Answered, 999},
        {"HTTP/1.1 99 Low\r\n", Outcome::NotHttp, 0},
        {"HTTP/1.1 -200 Minus\r\n", Outcome::NotHttp, 0},
        {"HTTP/1.1\t200 OK\r\n", Outcome::NotHttp, 0},  // one space, nothing else
        {"HTTP/1.1 OK\r\n", Outcome::NotHttp, 0},
        {"HTTP/1.1\r\n", Outcome::NotHttp, 0},
        {"http/1.1 200 OK\r\n", Outcome::NotHttp, 0},
        {" HTTP/1.1 200 OK\r\n", Outcome::NotHttp, 0},
        {"SSH-2.0-OpenSSH_9.2\r\n", Outcome::NotHttp, 0},
        {std::string("\0\0\0", 3), Outcome::NotHttp, 0},
        {"", Outcome::NoAnswer, 0},
    };
    for (const Case& c : cases) {
        const HttpProbe probe = platform::JudgeHttpAnswer(c.head);
        EXPECT_EQ(probe.outcome, c.outcome) << '"' << c.head << '"';
        EXPECT_EQ(probe.status, c.status) << '"' << c.head << '"';
    }
}

}  // namespace
}  // namespace tv
