#include "platform/AccessRights.h"

#include <gtest/gtest.h>

namespace tv::platform {
namespace {

using Sids = std::vector<std::string>;

const std::string kUser = "S-1-5-21-1004336348-1177238915-682003330-1001";  // the user running the panel
const std::string kOther = "S-1-5-21-1004336348-1177238915-682003330-1002";  // another user of the machine
const std::string kAuthenticatedUsers = "S-1-5-11";

Sids Trusted() {
    Sids trusted = AdministrativeSids();
    trusted.push_back(kUser);
    return trusted;
}

Sids Writers(const std::string& sddl) {
    std::optional<SecurityDescriptor> descriptor = ParseSddl(sddl);
    EXPECT_TRUE(descriptor) << sddl;
    return descriptor ? UntrustedWriters(*descriptor, Trusted()) : Sids{"unparsed"};
}

// Descriptors as Windows gives them for the folders a bundle ends up in.
TEST(AccessRights, TellsWhoElseMayChangeAFolder) {
    const struct {
        const char* name;
        std::string sddl;
        Sids writers;
    } cases[] = {
        // A folder made under C:\ inherits "Authenticated Users: Modify".
        {"made under C:\\", "O:" + kUser +
                                "D:AI(A;ID;FA;;;BA)(A;OICIIOID;GA;;;BA)(A;ID;FA;;;SY)(A;OICIIOID;GA;;;SY)"
                                "(A;OICIID;0x1200a9;;;BU)(A;ID;0x1301bf;;;AU)(A;OICIIOID;SDGXGWGR;;;AU)",
         {kAuthenticatedUsers}},
        // The user's own profile: only the user, Administrators and SYSTEM.
        {"in the user's profile", "O:" + kUser + "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + kUser + ")", {}},
        // Program Files: TrustedInstaller, the administrators, users read.
        {"Program Files",
         "O:S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464D:PAI"
         "(A;;FA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)"
         "(A;CIIO;GA;;;S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464)"
         "(A;;0x1301bf;;;SY)(A;OICIIO;GA;;;SY)(A;;0x1301bf;;;BA)(A;OICIIO;GA;;;BA)(A;;0x1200a9;;;BU)"
         "(A;OICIIO;GXGR;;;BU)(A;OICIIO;GA;;;CO)(A;;0x1200a9;;;AC)(A;OICIIO;GXGR;;;AC)",
         {}},
        // The panel's own protection.
        {"protected by the panel", kProtectedFolderSddl, {}},
        // Only what it passes down lets users write the programs inside.
        {"users may change the files below", "O:BAD:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OIIO;FW;;;BU)",
         {kSidUsers}},
        // Appending to a folder adds a subfolder; deleting lets a program be swapped.
        {"users may add folders", "O:BAD:P(A;;FA;;;BA)(A;;0x4;;;BU)", {kSidUsers}},
        {"users may delete below", "O:BAD:P(A;;FA;;;BA)(A;;DT;;;BU)", {kSidUsers}},
        {"users may take ownership", "O:BAD:P(A;;FA;;;BA)(A;;WO;;;BU)", {kSidUsers}},
        // Reading, running and the attributes change nothing that runs.
        {"users may read, run and touch attributes", "O:BAD:P(A;;FA;;;BA)(A;;0x1201a9;;;BU)", {}},
        // A denying entry is not weighed against the groups it might cover.
        {"a denial does not make it safe", "O:BAD:P(D;;FA;;;WD)(A;;FA;;;WD)", {kSidEveryone}},
        // An inherit-only entry that reaches nothing below is nothing.
        {"inherit-only without heirs", "O:BAD:P(A;IO;FA;;;WD)", {}},
        // An owner may always rewrite the list...
        {"owned by another user", "O:" + kOther + "D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)", {kOther}},
        // ...unless OWNER RIGHTS says otherwise.
        {"owner limited to reading", "O:" + kOther + "D:P(A;;FA;;;BA)(A;;0x1200a9;;;OW)", {}},
        {"owner rights that allow writing", "O:" + kOther + "D:P(A;;FA;;;BA)(A;;FA;;;OW)", {kOther}},
        // No list at all lets everyone do everything.
        {"no access list", "O:BAD:NO_ACCESS_CONTROL", {kSidEveryone}},
        {"no access list given", "O:BA", {kSidEveryone}},
        // Each account once, in order; a domain-relative account stays as written.
        {"several", "O:BAD:(A;;FA;;;WD)(A;OICI;GW;;;AU)(A;;FA;;;WD)(A;;GA;;;DU)",
         {kSidEveryone, kAuthenticatedUsers, "DU"}},
    };
    for (const auto& c : cases) EXPECT_EQ(Writers(c.sddl), c.writers) << c.name << ": " << c.sddl;
}

TEST(AccessRights, ParsesTheSystemsTextFormAndRefusesMalformedOnes) {
    std::optional<SecurityDescriptor> parsed = ParseSddl(
        "O:S-1-5-21-0-0-0-1000G:SYD:PAI(A;OICI;FA;;;SY)(XA;OICI;0x1200a9;;;WD;(Member_of {SID(BA)}))"
        "S:(ML;;NW;;;LW)");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->owner, "S-1-5-21-0-0-0-1000");
    EXPECT_TRUE(parsed->daclProtected);
    ASSERT_EQ(parsed->entries.size(), 2u);
    EXPECT_EQ(parsed->entries[0].sid, kSidSystem);
    EXPECT_EQ(parsed->entries[0].mask, 0x1F01FFu);
    EXPECT_TRUE(parsed->entries[0].toChildren);
    EXPECT_FALSE(parsed->entries[0].inheritOnly);
    EXPECT_EQ(parsed->entries[1].sid, kSidEveryone);
    EXPECT_EQ(parsed->entries[1].mask, 0x1200A9u);

    for (const char* bad : {"X:BA", "O:", "O:BAD:(A;;FA;;SY)", "O:BAD:(A;;QQ;;;SY)", "O:BAD:(A;XX;FA;;;SY)",
                            "O:BAD:(A;;FA;;;SY", "O:BAD:(A;;FA;;;SY)junk", "O:S-1-5-x"})
        EXPECT_FALSE(ParseSddl(bad)) << bad;
}

TEST(AccessRights, TheSecretsListLetsOnlySystemAndAdministratorsRead) {
    std::optional<SecurityDescriptor> secret = ParseSddl(kServiceSecretSddl);
    ASSERT_TRUE(secret);
    EXPECT_TRUE(secret->daclProtected) << "nothing inherited from the folder";
    // Not even the user running the panel: the services run as SYSTEM.
    EXPECT_EQ(UntrustedReaders(*secret, {kSidSystem, kSidAdministrators}), Sids{});
    // What a file inherits in a folder made under C:\ lets every user read it.
    std::optional<SecurityDescriptor> inherited =
        ParseSddl("O:BAD:AI(A;ID;FA;;;BA)(A;ID;FA;;;SY)(A;ID;0x1200a9;;;BU)(A;ID;0x1301bf;;;AU)");
    ASSERT_TRUE(inherited);
    EXPECT_EQ(UntrustedReaders(*inherited, {kSidSystem, kSidAdministrators}), (Sids{kSidUsers, kAuthenticatedUsers}));
}

}  // namespace
}  // namespace tv::platform
