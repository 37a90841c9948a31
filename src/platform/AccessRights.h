// Who may change a folder or read a file, decided from its security
// descriptor as pure functions: the Windows backend reads the real descriptor
// in the system's text form (SDDL), the POSIX backend builds one from the
// mode bits, and tests give made-up ones. The panel runs elevated and starts
// the bundle's programs as administrator and LocalSystem, so a folder that
// anyone else may write is a way to run code with those rights.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv::platform {

// Well-known accounts, as SIDs.
inline constexpr const char* kSidSystem = "S-1-5-18";
inline constexpr const char* kSidAdministrators = "S-1-5-32-544";
inline constexpr const char* kSidUsers = "S-1-5-32-545";
inline constexpr const char* kSidEveryone = "S-1-1-0";
inline constexpr const char* kSidCreatorOwner = "S-1-3-0";
inline constexpr const char* kSidOwnerRights = "S-1-3-4";
inline constexpr const char* kSidTrustedInstaller = "S-1-5-80-956008885-3418522649-1831038044-1853292631-2271478464";

// The access list the panel puts on a bundle folder it is allowed to
// protect: SYSTEM and Administrators full control, Users read and execute,
// inherited by everything below, nothing inherited from above; owned by
// Administrators, since an owner may always rewrite the list.
inline constexpr const char* kProtectedFolderSddl =
    "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)";
// The access list of the files that hold the services' secrets (the database
// password, the login hashes): SYSTEM (the services run as LocalSystem) and
// Administrators (the panel) alone, nothing inherited from the folder.
inline constexpr const char* kServiceSecretSddl = "D:P(A;;FA;;;SY)(A;;FA;;;BA)";

struct AccessEntry {
    bool allow = true;          // an allowing entry; false: a denying one
    std::string sid;            // "S-1-..." (abbreviations of the text form resolved)
    std::uint32_t mask = 0;     // the rights
    bool inheritOnly = false;   // applies to what is below only, not to the object itself
    bool toChildren = false;    // inherited by files or folders created below
};

struct SecurityDescriptor {
    std::string owner;            // empty when not given
    bool hasDacl = false;         // false: no access list was given at all
    bool nullDacl = false;        // an access list that grants everything to everyone
    bool daclProtected = false;   // nothing inherited from the parent
    std::vector<AccessEntry> entries;
};

// Parses the owner ("O:") and the access list ("D:") of a descriptor's text
// form; the group and the audit list are skipped. Nothing when the text is
// malformed or the access list holds an entry of a type that is not one of
// the allowing or denying kinds (plain, object, conditional): an entry the
// rule cannot weigh must not be taken as one that grants nothing.
std::optional<SecurityDescriptor> ParseSddl(std::string_view text);

// The accounts, other than the trusted ones, that may change the folder or
// what lies in it: an allowing entry that gives a right to add, replace or
// delete files, to change the access list or to take ownership, on the folder
// itself or on what it passes down; and the owner, who may always rewrite
// the access list, unless an OWNER RIGHTS entry takes that away. Denying
// entries are not weighed against group memberships: a descriptor that needs
// them to be safe counts as writable. Each account is named once, in order.
std::vector<std::string> UntrustedWriters(const SecurityDescriptor& descriptor,
                                          const std::vector<std::string>& trusted);

// The accounts, other than the trusted ones, that the descriptor lets read
// the object's content (for the files that hold secrets).
std::vector<std::string> UntrustedReaders(const SecurityDescriptor& descriptor,
                                          const std::vector<std::string>& trusted);

// The accounts, other than the trusted ones, that may rename or delete what
// lies directly in a folder above the bundle, or the folder itself: delete a
// child, delete, rewrite the list, take ownership (or full control), and an
// owner. Creating something in the folder is not enough to replace the
// bundle (the root of a volume lets every user make folders), and what the
// folder passes down is the bundle's own descriptor's matter.
std::vector<std::string> UntrustedRenamers(const SecurityDescriptor& descriptor,
                                           const std::vector<std::string>& trusted);

// The accounts that count as administrators everywhere: SYSTEM, the
// Administrators group, TrustedInstaller (the system's own installer) and
// CREATOR OWNER (a placeholder for whoever creates an object, who already had
// to be allowed to).
std::vector<std::string> AdministrativeSids();

// The descriptor that stands for a POSIX object's mode bits: the owner as
// S-1-22-1-<uid>; a write bit of the group (S-1-22-2-<gid>) or of others
// (Everyone) as the rights to change a file, or to add to a folder and, unless
// the folder is sticky, to delete and rename what is in it.
std::string PosixModeSddl(unsigned uid, unsigned gid, unsigned mode, bool folder);

// ---- The walk over the bundle's tree and the folders above it ----

// One object of a tree: a file, a folder, or a link (a junction or a
// symbolic link: reported, never followed, never changed).
struct TreeObject {
    std::string path;
    bool folder = false;
    bool link = false;
};

// How an object that others may change is mended by the protection.
enum class Mend {
    Keep,       // nothing to do
    Owner,      // only the owner is someone else: Administrators take it
    Protected,  // the bundle's root: owner Administrators, kProtectedFolderSddl
    Inherited,  // below the root: owner Administrators, no entries of its own,
                // the root's list passed down
    Secret,     // a file with a closed list of its own (the services' secrets):
                // owner Administrators, kServiceSecretSddl, so that no reader
                // is added
};

// The file system as the walk sees it: the system's in the program, a tree
// made up in memory in tests (Wine stores no access lists).
class IRightsTree {
public:
    virtual ~IRightsTree() = default;
    // Empty, or why the rights cannot be checked here at all (for the debug
    // console: this system keeps no access lists of its own).
    virtual std::string WhyUnchecked() { return {}; }
    // Whether a folder exists.
    virtual bool Exists(const std::string& folder) = 0;
    // Whether the volume of the folder keeps access rights (FAT does not).
    virtual bool KeepsRights(const std::string& folder) = 0;
    // What lies directly in a folder. Raises a SystemError with the system's reason.
    virtual std::vector<TreeObject> List(const std::string& folder) = 0;
    // The owner and access list in the text form. Raises a SystemError with
    // the system's reason.
    virtual std::string Descriptor(const TreeObject& object) = 0;
    // The folder that holds a folder; empty for the root of its volume.
    virtual std::string Parent(const std::string& folder) = 0;
    // Applies the mend. Raises a SystemError naming the object.
    virtual void Apply(const TreeObject& object, Mend mend) = 0;
    // The accounts trusted like administrators.
    virtual std::vector<std::string> Trusted() = 0;
    // An account's name for the user ("BUILTIN\Users"; the SID when unknown).
    virtual std::string AccountName(const std::string& sid) = 0;
};

// One object the check reports, with the accounts (by name) or the reason.
struct RightsFinding {
    std::string path;
    bool folder = false;
    std::vector<std::string> accounts;
    std::string reason;
};

// The first few findings of a kind, and how many there were in all.
struct Findings {
    static constexpr std::size_t kShown = 5;
    std::vector<RightsFinding> first;
    std::size_t count = 0;
    void Add(RightsFinding finding);
};

struct TreeRights {
    enum class State {
        Missing,    // no such folder: nothing to check
        Unchecked,  // the system keeps no access lists (`reason`)
        NoRights,   // its volume keeps no access rights (FAT, exFAT): anyone may change it
        Checked,    // the findings below say whether it is safe
    };
    State state = State::Missing;
    std::string reason;
    std::size_t objects = 0;           // the objects of the tree whose descriptor was read
    Findings writable;                 // objects others may change (or own)
    std::vector<std::string> writers;  // every account of those, once, in order
    Findings links;                    // links inside the tree, left out
    Findings unreadable;               // descriptors or folders that could not be read
    Findings parents;                  // folders above that let others rename or replace the bundle
    // Nothing found that others may change, read or not.
    bool TreeSafe() const { return writable.count == 0 && unreadable.count == 0 && links.count == 0; }
    bool Safe() const { return state != State::Checked || (TreeSafe() && parents.count == 0); }
};

// Reads the descriptor of every object of the tree below `root` (links
// reported, not followed) and of every folder from `root`'s parent up to the
// volume's root. A descriptor that cannot be read or understood is a finding,
// never a pass.
TreeRights CheckTree(IRightsTree& tree, const std::string& root);

// What the protection does to one object, decided from its descriptor.
Mend MendFor(const SecurityDescriptor& descriptor, const std::vector<std::string>& trusted, bool root);

// Protects every object of the tree, top down (a folder is mended before what
// is in it is listed), links left out; an object whose descriptor cannot be
// read or understood gets the full mend. Returns how many objects were
// changed. Raises the SystemError of the first object that cannot be mended.
std::size_t ProtectTree(IRightsTree& tree, const std::string& root);

// The system's tree (Windows: the real owners and access lists; POSIX: the
// mode bits). Defined by the platform backend.
std::unique_ptr<IRightsTree> SystemRightsTree();

}  // namespace tv::platform
