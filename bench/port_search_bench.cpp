// Time of a port search across 1,000 consecutive taken loopback ports, with
// the real probe. Prints figures; asserts nothing.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include "services/Ports.h"
#include "support/Fakes.h"

namespace {

// Both the length of the taken block and the divisor of the per-port figure. The printed titles
// spell out 1,000 themselves and must be changed with it.
constexpr int kTaken = 1000;
// Odd, so that the middle element of the sorted times is a true median: index 3 of 7.
constexpr int kRuns = 7;

// Listens on 127.0.0.1:port; -1 when the port cannot be had.
int ListenOn(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    int yes = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Bind can succeed and listen still fail, so both failures close the descriptor here. On
    // success the caller owns it and the port stays taken until it is closed.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, 64) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Takes first..first+count-1; empty when any of them is in use.
std::vector<int> TakeBlock(int first, int count) {
    std::vector<int> fds;
    for (int port = first; port < first + count; ++port) {
        int fd = ListenOn(port);
        if (fd < 0) {
            // All or nothing: one port that cannot be had releases those already opened, so a
            // caller never holds part of a block.
            for (int open : fds) ::close(open);
            return {};
        }
        fds.push_back(fd);
    }
    return fds;
}

struct Figures {
    double min, median, max;
};

// Calls f once per run, seven times in all, so f must put back any state that a previous call
// changed.
template <typename F>
Figures Time(F f) {
    std::vector<double> ms;
    for (int run = 0; run < kRuns; ++run) {
        auto start = std::chrono::steady_clock::now();
        f();
        ms.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(ms.begin(), ms.end());
    return {ms.front(), ms[ms.size() / 2], ms.back()};
}

// The per-port figure is derived from the median and assumes that one run covered kTaken ports: 50
// ms becomes 50.0 us per port.
void Print(const char* what, const Figures& f) {
    std::printf("%-58s min %8.2f ms  median %8.2f ms  max %8.2f ms  (%.1f us per port)\n", what, f.min, f.median, f.max,
                f.median * 1000.0 / kTaken);
}

}  // namespace

int main() {
    // Line buffering makes each result appear as soon as it is printed, even when the output goes
    // to a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    // Every taken port keeps a descriptor open, 1,000 at once on top of the program's other files.
    // The soft limit is raised to the hard one, which needs no special rights.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }

    // Only the probe is real. The other parts of the context are test doubles, and the
    // configuration files live in a temporary folder.
    tv::test::ScriptedSpawner spawner;
    tv::test::VirtualClock clock;
    tv::test::ScriptedPrompts prompts;
    tv::test::RecordingShell shell;
    tv::test::CapturingConsole console;
    tv::RealSeams seams = tv::MakeRealSeams();
    tv::Context ctx{spawner, clock, prompts, shell, *seams.probe, console};
    tv::test::TempDir bundle;
    ctx.PhpConfig.IniTemplate = bundle.Write("res/php.ini", "mysqli.default_port = %MYSQL_PORT%\r\n");
    ctx.PhpConfig.IniFile = bundle.Write("php/php.ini", "");
    ctx.MysqlConfig.IniTemplate = bundle.Write("res/my.ini", "port = %MYSQL_PORT%\r\n");
    ctx.MysqlConfig.IniFile = bundle.Write("mysql/my.ini", "");
    ctx.ProductSystemConfig.MyConfigFile = bundle.Write("product/my.php", "$config->db->port = '3306';\r\n");
    ctx.UserConfiguration.AutoChangePort = true;

    // The MySQL search of a second attempt from 3306 starts at 3308: take
    // 3308..4307 so that it probes 1,000 taken ports and settles on 4308.
    const int first = 3308;
    std::vector<int> block = TakeBlock(first, kTaken);
    int lone = ListenOn(first + kTaken);  // must be free for the search to end there
    if (lone >= 0) ::close(lone);
    const bool fullSearch = !block.empty() && lone >= 0;
    if (!fullSearch) {
        std::printf("ports %d..%d are not all free here: the full search is skipped\n", first, first + kTaken);
        // The block may have been taken in full while only port 4308 was in use. It is released
        // and cleared, because the loop below runs only while the block is empty.
        for (int open : block) ::close(open);
        block.clear();
        // Tries 40 blocks, starting at 20000, 21001 and so on up to 59039, so the highest port
        // touched is 60038, within the valid range.
        for (int base = 20000; base < 60000 && block.empty(); base += kTaken + 1) {
            block = TakeBlock(base, kTaken);
            if (!block.empty()) std::printf("probing the taken block %d..%d instead\n", base, base + kTaken - 1);
        }
    }
    if (block.empty()) {
        std::printf("no block of %d free ports found\n", kTaken);
        return 1;
    }

    // The search's inner loop alone: one CheckPort per taken port.
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(block.front(), reinterpret_cast<sockaddr*>(&address), &length);
    // Read back from the first socket, so the same code serves the block at 3308 and a fallback
    // block. The ports are consecutive, so this one is enough to find the rest.
    const int base = ntohs(address.sin_port);
    int taken = 0;
    Figures probes = Time([&] {
        taken = 0;
        // A false from CheckPort counts as a taken port. The counter restarts in each run, so the
        // figure printed below is that of the last run and not the sum of seven.
        for (int port = base; port < base + kTaken; ++port) taken += !tv::CheckPort(ctx, port);
    });
    std::printf("CheckPort found %d of %d ports taken\n", taken, kTaken);
    Print("1,000 CheckPort probes of taken ports", probes);

    // The search starts from 3306 and meets the taken ports only if the block begins at 3308, so a
    // fallback block cannot be used for it.
    if (fullSearch) {
        int found = 0;
        Figures search = Time([&] {
            // Both port settings go back to 3306 before each search, so that no run starts from
            // the port where the previous one settled.
            ctx.MysqlConfig.Port = ctx.UserConfiguration.MysqlPort = 3306;
            found = tv::ResolveServicePort(ctx, tv::ServiceId::Mysql, true);
        });
        std::printf("ResolveServicePort(mysqltv, again) from 3306 settled on %d\n", found);
        Print("port search across 1,000 taken ports (incl. config rewrite)", search);
    }

    // The sockets are held until both measurements are over, since closing one earlier would free
    // its port and shorten the search.
    for (int fd : block) ::close(fd);
    return 0;
}
