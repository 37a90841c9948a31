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

// Entries an untrusted owner may add to silence the check: each is weighed
// or refused, never read as one that grants nothing.
TEST(AccessRights, ConditionsDenialsAndUnknownKindsNeverPassUnweighed) {
    const struct {
        const char* name;
        std::string sddl;
        std::optional<Sids> writers;  // nothing: the text is refused
    } cases[] = {
        // A condition counts as if it held, whatever its literals hold.
        {"a condition with a parenthesis in a literal",
         "O:BAD:P(A;;FA;;;BA)(XA;;FA;;;WD;(@User.title == \"a(b\"))", Sids{kSidEveryone}},
        {"a condition with a closing parenthesis in a literal",
         "O:BAD:P(A;;FA;;;BA)(XA;;FA;;;WD;(@User.title == \"a)b\"))(A;;FA;;;AU)",
         Sids{kSidEveryone, kAuthenticatedUsers}},
        {"an unclosed literal", "O:BAD:P(A;;FA;;;BA)(XA;;FA;;;WD;(@User.title == \"a))", std::nullopt},
        // Kinds that do not belong in an access list, or are not known.
        {"an audit entry in the access list", "O:BAD:P(A;;FA;;;BA)(AU;SA;FA;;;WD)", std::nullopt},
        {"a label in the access list", "O:BAD:P(A;;FA;;;BA)(ML;;NW;;;LW)", std::nullopt},
        {"an unknown kind", "O:BAD:P(A;;FA;;;BA)(ZZ;;FA;;;WD)", std::nullopt},
        // Denials grant nothing, and only the trusted remain.
        {"denials only", "O:BAD:P(D;;FA;;;WD)(D;;WDWO;;;BU)(A;;FA;;;BA)", Sids{}},
        // The audit list is not weighed, whatever it holds.
        {"an audit list with a literal", "O:BAD:P(A;;FA;;;BA)S:(XU;SA;FA;;;WD;(@User.x == \")\"))", Sids{}},
        {"owned by the authenticated users", "O:AUD:P(A;;FA;;;BA)", Sids{kAuthenticatedUsers}},
    };
    for (const auto& c : cases) {
        std::optional<SecurityDescriptor> parsed = ParseSddl(c.sddl);
        EXPECT_EQ(parsed.has_value(), c.writers.has_value()) << c.name << ": " << c.sddl;
        if (parsed && c.writers) {
            EXPECT_EQ(UntrustedWriters(*parsed, Trusted()), *c.writers) << c.name;
        }
    }
}

// The folders above the bundle: what lets someone move it away, and what does not.
TEST(AccessRights, TellsWhoMayMoveWhatAFolderHolds) {
    const struct {
        const char* name;
        std::string sddl;
        Sids renamers;
    } cases[] = {
        {"may make folders only (the root of C:)", "O:SYD:PAI(A;OICI;FA;;;BA)(A;OICIIO;SDGXGWGR;;;AU)(A;;LC;;;AU)", {}},
        {"may add files only", "O:BAD:P(A;;FA;;;BA)(A;;0x2;;;BU)", {}},
        {"may delete children", "O:BAD:P(A;;FA;;;BA)(A;;DT;;;BU)", {kSidUsers}},
        {"may delete the folder itself", "O:BAD:P(A;;FA;;;BA)(A;;SD;;;BU)", {kSidUsers}},
        {"may rewrite the list", "O:BAD:P(A;;FA;;;BA)(A;;WD;;;BU)", {kSidUsers}},
        {"full control", "O:BAD:P(A;;GA;;;BU)", {kSidUsers}},
        {"what it passes down is the bundle's own matter", "O:BAD:P(A;OICIIO;FA;;;BU)", {}},
        {"owned by another user", "O:" + kOther + "D:P(A;;FA;;;BA)", {kOther}},
        // OWNER RIGHTS limit the list the owner has now, not the one he may write.
        {"an owner limited to reading", "O:" + kOther + "D:P(A;;FA;;;BA)(A;;0x1200a9;;;OW)", {kOther}},
    };
    for (const auto& c : cases) {
        std::optional<SecurityDescriptor> parsed = ParseSddl(c.sddl);
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(UntrustedRenamers(*parsed, Trusted()), c.renamers) << c.name << ": " << c.sddl;
    }
}

// The mode bits as a descriptor: what the same rules make of them.
TEST(AccessRights, ModeBitsReadAsADescriptor) {
    const std::string user = "S-1-22-1-1000", group = "S-1-22-2-100";
    const Sids trusted = {"S-1-22-1-0", "S-1-22-1-1001"};
    const struct {
        unsigned uid;
        unsigned mode;
        bool folder;
        Sids writers;
        Sids renamers;
    } cases[] = {
        {1001, 0755, true, {}, {}},
        {1000, 0755, true, {user}, {user}},  // owned by another user
        {1001, 0775, true, {group}, {group}},
        {1001, 0757, true, {kSidEveryone}, {kSidEveryone}},
        {1001, 01777, true, {group, kSidEveryone}, {}},  // sticky: others add, but move nothing of others'
        {1001, 0664, false, {group}, {}},
        {1001, 0644, false, {}, {}},
    };
    for (const auto& c : cases) {
        const std::string sddl = PosixModeSddl(c.uid, 100, c.mode, c.folder);
        std::optional<SecurityDescriptor> parsed = ParseSddl(sddl);
        ASSERT_TRUE(parsed) << sddl;
        EXPECT_EQ(UntrustedWriters(*parsed, trusted), c.writers) << sddl;
        if (c.folder) {
            EXPECT_EQ(UntrustedRenamers(*parsed, trusted), c.renamers) << sddl;
        }
    }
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
