// The wire format between the database stand-ins (mysql.exe and mysqld.exe).
// The server greets with its version and a random challenge; the client
// answers with the account, a scramble of the password over the challenge (as
// MySQL's native password method: the password itself never travels), and one
// SQL statement; the server answers "OK" and the result rows, or "ERR" and
// the client's error line.
#pragma once

#include "common.h"

namespace standin::sqlwire {

inline const char* kServerVersion = "5.6.51";

inline std::string Xor(const std::string& a, const std::string& b) {
    std::string r(a.size(), '\0');
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) r[i] = static_cast<char>(a[i] ^ b[i]);
    return r;
}

// SHA1(SHA1(password)): what the server stores; PASSWORD() shows it as "*" + hex.
inline std::string Stored(const std::string& password) {
    return password.empty() ? std::string() : Sha1(Sha1(password));
}

inline std::string Scramble(const std::string& password, const std::string& challenge) {
    if (password.empty()) return {};
    return Xor(Sha1(password), Sha1(challenge + Stored(password)));
}

inline bool ScrambleMatches(const std::string& stored, const std::string& challenge, const std::string& scramble) {
    if (stored.empty()) return scramble.empty();
    if (scramble.size() != 20) return false;
    return Sha1(Xor(scramble, Sha1(challenge + stored))) == stored;
}

}  // namespace standin::sqlwire
