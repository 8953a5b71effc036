/*
 * Replays a recorded run of file operations as if power had failed after each one, and asks a
 * check whether the folder left behind can be recovered. The constructor reads the starting tree,
 * record runs the command and turns its log into operations, and replay applies selected
 * operations to an in-memory tree, builds that tree on disk and calls the check. The constructor
 * must therefore run before the command changes anything, and record before replay. Inode numbers
 * can be reused, so everything after the log's parsing refers to files and folders by node numbers
 * of its own.
 */
#include "TestSupport/PowerLossSimulation.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#ifndef RENAME_EXCHANGE
// The value of Linux's flag for renameat2, for headers that do not define it. The flags read from
// the log are tested against it.
#define RENAME_EXCHANGE (1 << 1)
#endif

namespace tessory::testing {

namespace fs = std::filesystem;

namespace {

// Two hex digits make one byte, so "6162" gives "ab". An empty field is written "-", because
// reading with >> skips spaces and would take the next field instead.
std::string fromHex(const std::string& hex) {
    if (hex == "-") return {};
    if (hex.size() % 2 != 0) throw std::runtime_error("power-loss log: odd hex field");
    std::string bytes(hex.size() / 2, '\0');
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        bytes[index] = static_cast<char>(std::stoi(hex.substr(index * 2, 2), nullptr, 16));
    }
    return bytes;
}

std::string readWholeFile(const fs::path& path) {
    std::ifstream stream(path, std::ios::binary);
    std::ostringstream contents;
    contents << stream.rdbuf();
    return contents.str();
}

void writeAllTo(int descriptor, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(descriptor, bytes.data() + done, bytes.size() - done);
        // An interrupted write is repeated and a short one goes on from `done`. A result of zero
        // counts as failure, so the loop cannot spin without progress.
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw std::runtime_error("power-loss rebuild: write failed");
        done += static_cast<std::size_t>(written);
    }
}

// Reads a folder tree without following links; the nodes are numbered by inode.
std::uint64_t readTree(const fs::path& path, PowerLossTree& tree, std::map<std::uint64_t, std::uint64_t>& inodes) {
    struct stat status {};
    if (::lstat(path.c_str(), &status) != 0) throw std::runtime_error("power-loss baseline: cannot read " + path.string());
    // A second hard link to a file finds its inode here and gets the same node, so both names
    // share one set of bytes.
    const auto known = inodes.find(status.st_ino);
    if (known != inodes.end()) return known->second;
    // Numbers start at 1. Zero would break the groups below, which tell bytes from names by the
    // sign.
    const std::uint64_t node = tree.nodes.size() + 1;
    inodes[status.st_ino] = node;
    // Stays valid while the recursion adds nodes, since inserting into a std::map does not move
    // its elements.
    PowerLossNode& entry = tree.nodes[node];
    entry.mode = status.st_mode & 07777;
    if (S_ISDIR(status.st_mode)) {
        entry.folder = true;
        std::vector<fs::path> children;
        for (const auto& child : fs::directory_iterator(path)) children.push_back(child.path());
        for (const auto& child : children) {
            const std::uint64_t childNode = readTree(child, tree, inodes);
            tree.nodes[node].entries[child.filename().string()] = childNode;
        }
    } else if (S_ISREG(status.st_mode)) {
        entry.bytes = readWholeFile(path);
    }
    return node;
}

// The groups an operation belongs to: a file's bytes (positive) or a folder's
// names (negative).
using Group = std::int64_t;

// Node 7 gives group 7 for its bytes and -7 for its names, so one integer can key both kinds in
// the same map.
Group bytesOf(std::uint64_t node) { return static_cast<Group>(node); }
Group namesOf(std::uint64_t node) { return -static_cast<Group>(node); }

// What replay needs to know about the order of one operation against the flushes. Both lists stay
// empty for a chmod or a step mark, and an operation without groups is applied in each state that
// reaches it.
struct Classified {
    std::vector<Group> groups;    // what the operation changes
    std::vector<Group> flushes;   // what it flushes
};

// The folders the operation saw keep their identity (device and inode) from
// state to state, as they would through a power loss: formats that pin a
// folder's identity in their records (the switcher's configuration
// generation) must find the same folder. Between states each is parked, empty,
// beside the scenario's folder; files are always made anew.
class FolderReuse {
public:
    FolderReuse(fs::path parking, std::map<std::uint64_t, std::uint64_t> inodeOfNode)
        : parking_(std::move(parking)), inodeOfNode_(std::move(inodeOfNode)) {
        // The same folders seen from the disk's side: dismantle only has an inode to go by, while
        // place starts from a node.
        for (const auto& [node, inode] : inodeOfNode_) originals_.insert(inode);
    }

    // Takes the tree at `path` apart: files removed, our folders parked, others removed.
    void dismantle(const fs::path& path) const {
        // lstat, so that a link is removed itself and not followed. A path that does not exist has
        // nothing to take apart.
        struct stat status {};
        if (::lstat(path.c_str(), &status) != 0) return;
        if (!S_ISDIR(status.st_mode)) {
            fs::remove(path);
            return;
        }
        ::chmod(path.c_str(), 0700);
        // The names are collected before anything is removed or renamed, because changing a folder
        // while iterating over it leaves open which entries are seen. Mode 0700 was set first,
        // since a state may have given the folder a mode that forbids reading or changing it.
        std::vector<fs::path> children;
        for (const auto& child : fs::directory_iterator(path)) children.push_back(child.path());
        // Children go first, so the folder is empty by the time it is parked or removed.
        for (const auto& child : children) dismantle(child);
        if (originals_.contains(status.st_ino)) {
            fs::create_directories(parking_);
            // A rename keeps the inode, which a copy would not. It works only within one file
            // system, hence the parking beside the root.
            fs::rename(path, parking_ / std::to_string(status.st_ino));
        } else {
            fs::remove(path);
        }
    }

    // The node's own folder moved to `path`, or a new one.
    void place(std::uint64_t node, const fs::path& path) const {
        const auto inode = inodeOfNode_.find(node);
        if (inode != inodeOfNode_.end()) {
            const fs::path parked = parking_ / std::to_string(inode->second);
            // Fails when nothing is parked under that inode, for example because another node with
            // the same reused inode number took the folder first. A new folder is then made
            // instead.
            if (::rename(parked.c_str(), path.c_str()) == 0) return;
        }
        if (::mkdir(path.c_str(), 0700) != 0) throw std::runtime_error("power-loss rebuild: mkdir " + path.string());
    }

private:
    fs::path parking_;
    std::map<std::uint64_t, std::uint64_t> inodeOfNode_;
    // The inode numbers that dismantle parks instead of removing.
    std::set<std::uint64_t> originals_;
};

// A file tree in memory to which the surviving operations are applied in order. Earlier operations
// may have been left out, so apply has to accept names and nodes that are missing.
class Model {
public:
    explicit Model(PowerLossTree tree) : tree_(std::move(tree)) {}

    void apply(const PowerLossOperation& operation) {
        switch (operation.kind) {
        case 'C':
        case 'M': {
            PowerLossNode& node = tree_.nodes[operation.node];
            // The node starts empty whatever was stored under its number. If this creation is
            // dropped, a later write still makes the node through operator[], but no name leads to
            // it, so neither describe nor build shows it.
            node = PowerLossNode{};
            node.folder = operation.kind == 'M';
            node.mode = operation.mode;
            tree_.nodes[operation.parent].entries[operation.name] = operation.node;
            break;
        }
        case 'W': {
            std::string& bytes = tree_.nodes[operation.node].bytes;
            // Writing 3 bytes at offset 5 into a 2-byte file makes it 8 bytes long, with bytes 2
            // to 4 zero, like a hole in a real file.
            const std::size_t end = operation.offset + operation.bytes.size();
            if (bytes.size() < end) bytes.resize(end, '\0');
            std::copy(operation.bytes.begin(), operation.bytes.end(), bytes.begin() + static_cast<long>(operation.offset));
            break;
        }
        case 'T':
            // For a truncation `offset` holds the new length; growing fills with zeros.
            tree_.nodes[operation.node].bytes.resize(operation.offset, '\0');
            break;
        case 'P':
            tree_.nodes[operation.node].mode = operation.mode;
            break;
        case 'R': {
            auto& from = tree_.nodes[operation.parent].entries;
            auto& to = tree_.nodes[operation.otherParent].entries;
            const auto source = from.find(operation.name);
            // The name is missing when the operation that made it was dropped. The rename then
            // changes nothing.
            if (source == from.end()) break;
            if (operation.flags & RENAME_EXCHANGE) {
                const auto target = to.find(operation.otherName);
                if (target == to.end()) break;
                // An exchange swaps the nodes under the two names and needs both of them to exist.
                std::swap(source->second, target->second);
                break;
            }
            // Copied out because erase ends the iterator. The assignment after it replaces
            // whatever the new name held, as rename does.
            const std::uint64_t moved = source->second;
            from.erase(source);
            to[operation.otherName] = moved;
            break;
        }
        case 'L':
            tree_.nodes[operation.parent].entries[operation.name] = operation.node;
            break;
        case 'U':
        case 'X':
            // Only the name goes. The node stays, so another hard link to it keeps its bytes.
            tree_.nodes[operation.parent].entries.erase(operation.name);
            break;
        // Flushes and step marks do not change the tree; they matter only to replay's choice of
        // operations.
        default:
            break;
        }
    }

    // One line per entry, sorted: the state's identity and its description.
    std::string describe() const {
        std::string out;
        describe(tree_.root, "", out);
        return out;
    }

    // Replaces what is at `root` with this state. `built` remembers the first path of each node
    // below it, which is how later names of the same file are recognized.
    void build(const fs::path& root, const FolderReuse& folders) const {
        folders.dismantle(root);
        std::map<std::uint64_t, fs::path> built;
        buildFolder(tree_.root, root, built, folders);
    }

private:
    void describe(std::uint64_t node, const std::string& prefix, std::string& out) const {
        const auto found = tree_.nodes.find(node);
        if (found == tree_.nodes.end()) return;
        for (const auto& [name, child] : found->second.entries) {
            const auto childNode = tree_.nodes.find(child);
            // A name whose node is unknown is skipped here and in buildFolder alike, so the text
            // matches what is put on disk.
            if (childNode == tree_.nodes.end()) continue;
            const std::string path = prefix + name;
            std::ostringstream line;
            if (childNode->second.folder) {
                line << path << "/ " << std::oct << childNode->second.mode << "\n";
                out += line.str();
                describe(child, path + "/", out);
            } else {
                // The node number tells two hard links to one file from two files with equal
                // bytes; the hash tells apart contents of the same size.
                line << path << " " << std::oct << childNode->second.mode << std::dec << " " << childNode->second.bytes.size()
                     << " #" << child << " " << std::hash<std::string>{}(childNode->second.bytes) << "\n";
                out += line.str();
            }
        }
    }

    void buildFolder(std::uint64_t node, const fs::path& path, std::map<std::uint64_t, fs::path>& built,
                     const FolderReuse& folders) const {
        const PowerLossNode& folder = tree_.nodes.at(node);
        // The folder stays at 0700 while it is filled and gets its recorded mode last. A read-only
        // folder would otherwise refuse its own entries.
        folders.place(node, path);
        ::chmod(path.c_str(), 0700);
        for (const auto& [name, child] : folder.entries) {
            const auto childNode = tree_.nodes.find(child);
            if (childNode == tree_.nodes.end()) continue;
            const fs::path childPath = path / name;
            if (childNode->second.folder) {
                if (built.contains(child)) continue; // a folder reached twice: keep the first name
                built[child] = childPath;
                buildFolder(child, childPath, built, folders);
                continue;
            }
            if (const auto existing = built.find(child); existing != built.end()) {
                // A further name of a file already made becomes a hard link, so that writing
                // through one name shows under the other, as in the recorded tree.
                if (::link(existing->second.c_str(), childPath.c_str()) != 0) {
                    throw std::runtime_error("power-loss rebuild: link " + childPath.string());
                }
                continue;
            }
            // O_EXCL, because the tree was taken apart and the name must be new. The recorded mode
            // is set by fchmod after the bytes are written, which the umask does not affect.
            const int descriptor = ::open(childPath.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
            if (descriptor < 0) throw std::runtime_error("power-loss rebuild: create " + childPath.string());
            try {
                writeAllTo(descriptor, childNode->second.bytes);
            } catch (...) {
                ::close(descriptor);
                throw;
            }
            ::fchmod(descriptor, childNode->second.mode);
            ::close(descriptor);
            built[child] = childPath;
        }
        ::chmod(path.c_str(), folder.mode);
    }

    PowerLossTree tree_;
};

// A node that never got a path shows as its number, such as "#12".
std::string nodeName(const std::map<std::uint64_t, std::string>& names, std::uint64_t node) {
    const auto found = names.find(node);
    return found == names.end() ? "#" + std::to_string(node) : found->second;
}

} // namespace

// The failing count covers all failing states, while the findings stop at kReportedFindings, so
// fewer may be listed than counted.
std::string PowerLossReport::summary() const {
    std::ostringstream out;
    out << operations << " operations, " << statesChecked << " states checked, " << failingStates << " failing\n";
    for (const auto& finding : findings) {
        out << "-- after " << finding.operationsDone << " operations, " << finding.moment.stepsReturned << " steps"
            << (finding.moment.returned ? " (returned)" : "")
            << ", last: " << finding.lastOperation << "\n   lost: " << (finding.lost.empty() ? "nothing" : finding.lost)
            << "\n   failure: " << finding.failure << "\n   state:\n";
        std::istringstream lines(finding.state);
        for (std::string line; std::getline(lines, line);) out << "     " << line << "\n";
    }
    return out.str();
}

fs::path powerLossRecorderLibrary() { return TESSORY_POWERLOSS_RECORDER; }

void markPowerLossStep() {
    const char* log = std::getenv("TESSORY_POWERLOSS_LOG");
    // Does nothing unless both variables are set, as record sets them for its child, so a scenario
    // can also call this in an ordinary run.
    if (log == nullptr || std::getenv("TESSORY_POWERLOSS_ROOT") == nullptr) return;
    // O_APPEND puts the mark at the log's end; its place among the lines tells which operations
    // came before the step returned. The log is not created here.
    const int descriptor = ::open(log, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (descriptor < 0) return;
    writeAllTo(descriptor, "K\n");
    ::close(descriptor);
}

// The path is made canonical, so it must exist. readTree maps inodes to nodes, and the loop turns
// that round for the folders alone, as FolderReuse needs it.
PowerLossSimulation::PowerLossSimulation(fs::path root) : root_(fs::canonical(root)) {
    baseline_.root = readTree(root_, baseline_, nodeOfInode_);
    for (const auto& [inode, node] : nodeOfInode_) {
        if (baseline_.nodes[node].folder) folderInodes_[node] = inode;
    }
}

void PowerLossSimulation::record(const std::vector<std::string>& command) {
    // Both files lie beside the root, not in it, so they do not become part of the tree under
    // test: a root named "data" gets "data.powerloss-log" next to it.
    const fs::path log = root_.parent_path() / (root_.filename().string() + ".powerloss-log");
    const fs::path errors = root_.parent_path() / (root_.filename().string() + ".powerloss-errors");
    // The log is appended to, so lines left from an earlier run would be read as part of this one.
    fs::remove(log);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("power-loss record: fork failed");
    // The environment is changed only in the child, so the calling process never runs with the
    // recorder loaded. execv does not search PATH: command[0] has to be a path.
    if (child == 0) {
        ::setenv("TESSORY_POWERLOSS_ROOT", root_.c_str(), 1);
        ::setenv("TESSORY_POWERLOSS_LOG", log.c_str(), 1);
        ::setenv("LD_PRELOAD", powerLossRecorderLibrary().c_str(), 1);
        // A sanitizer runtime that is not first in the list would refuse to start.
        const char* asan = std::getenv("ASAN_OPTIONS");
        // Options already set are kept in front: "a=1" becomes "a=1:verify_asan_link_order=0".
        const std::string asanOptions = std::string(asan && *asan ? std::string(asan) + ":" : "") + "verify_asan_link_order=0";
        ::setenv("ASAN_OPTIONS", asanOptions.c_str(), 1);
        const int errorFile = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        // The duplicate does not inherit close-on-exec, so the command's stderr still goes to this
        // file after execv and can be quoted in the exception below.
        if (errorFile >= 0) ::dup2(errorFile, STDERR_FILENO);
        std::vector<char*> arguments;
        for (const auto& argument : command) arguments.push_back(const_cast<char*>(argument.c_str()));
        arguments.push_back(nullptr);
        ::execv(arguments[0], arguments.data());
        ::_exit(127);
    }
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // Also catches a command killed by a signal and one that could not be started, which exits
    // with 127.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw std::runtime_error("power-loss record: the scenario failed: " + readWholeFile(errors));
    }

    // Number the nodes: baseline inodes keep theirs until an inode number is
    // created anew.
    std::uint64_t nextNode = baseline_.nodes.size() + 1;
    auto nodeOf = [&](std::uint64_t inode) {
        const auto found = nodeOfInode_.find(inode);
        if (found != nodeOfInode_.end()) return found->second;
        // An inode met for the first time gets the next free number, and later lines with that
        // inode find it again.
        return nodeOfInode_[inode] = nextNode++;
    };
    std::ifstream lines(log);
    for (std::string line; std::getline(lines, line);) {
        if (line.empty()) continue;
        std::istringstream fields(line);
        PowerLossOperation operation;
        // Each line is a letter for the kind, then its fields separated by spaces, with names and
        // bytes in hex. The order in which each case reads them is the log's format and must match
        // what is written there.
        fields >> operation.kind;
        std::uint64_t inode = 0;
        std::uint64_t parent = 0;
        std::string hex;
        switch (operation.kind) {
        case 'C':
        case 'M':
            fields >> parent >> hex >> inode >> std::oct >> operation.mode;
            operation.parent = nodeOf(parent);
            operation.name = fromHex(hex);
            // A new number even if the inode is known, because the file system reuses the inodes
            // of deleted files. If inode 812 was node 3 and a new file gets 812, it becomes node
            // 9, say, and later writes to 812 go to node 9 instead of the old file.
            nodeOfInode_[inode] = nextNode++;
            operation.node = nodeOfInode_[inode];
            // Folders made during the run are reused between states too, like those of the
            // baseline.
            if (operation.kind == 'M') folderInodes_[operation.node] = inode;
            break;
        case 'W':
            fields >> inode >> operation.offset >> hex;
            operation.node = nodeOf(inode);
            operation.bytes = fromHex(hex);
            break;
        case 'T':
            fields >> inode >> operation.offset;
            operation.node = nodeOf(inode);
            break;
        case 'S':
        case 'D':
            fields >> inode;
            operation.node = nodeOf(inode);
            break;
        case 'P':
            fields >> inode >> std::oct >> operation.mode;
            operation.node = nodeOf(inode);
            break;
        case 'R': {
            std::uint64_t otherParent = 0;
            std::string otherHex;
            fields >> parent >> hex >> otherParent >> otherHex >> operation.flags;
            operation.parent = nodeOf(parent);
            operation.name = fromHex(hex);
            operation.otherParent = nodeOf(otherParent);
            operation.otherName = fromHex(otherHex);
            break;
        }
        case 'L':
            fields >> inode >> parent >> hex;
            operation.node = nodeOf(inode);
            operation.parent = nodeOf(parent);
            operation.name = fromHex(hex);
            break;
        case 'U':
        case 'X':
            fields >> parent >> hex;
            operation.parent = nodeOf(parent);
            operation.name = fromHex(hex);
            break;
        case 'K':
            break;
        default:
            throw std::runtime_error("power-loss log: unknown line " + line.substr(0, 40));
        }
        // A failed read leaves the stream failed, so this one test covers a missing or malformed
        // field of any kind of line.
        if (!fields) throw std::runtime_error("power-loss log: bad line " + line.substr(0, 80));
        operations_.push_back(std::move(operation));
    }

    // Readable descriptions: names by the last path each node was given.
    std::map<std::uint64_t, std::string> names;
    // A std::function rather than a plain lambda, because it calls itself. The root is named "."
    // but left out of the paths below it, giving "a/b" and not "./a/b".
    std::function<void(std::uint64_t, const std::string&)> nameTree = [&](std::uint64_t node, const std::string& path) {
        names[node] = path.empty() ? "." : path;
        for (const auto& [name, child] : baseline_.nodes[node].entries) nameTree(child, path.empty() ? name : path + "/" + name);
    };
    nameTree(baseline_.root, "");
    auto pathIn = [&](std::uint64_t parent, const std::string& name) {
        const std::string folder = nodeName(names, parent);
        return folder == "." ? name : folder + "/" + name;
    };
    // Which node each name holds, so that a node is named by its latest path.
    std::map<std::pair<std::uint64_t, std::string>, std::uint64_t> holders;
    for (const auto& [node, entry] : baseline_.nodes) {
        for (const auto& [name, child] : entry.entries) holders[{node, name}] = child;
    }
    trace_.clear();
    for (auto& operation : operations_) {
        if (operation.kind == 'R') {
            const auto source = holders.find({operation.parent, operation.name});
            const auto target = holders.find({operation.otherParent, operation.otherName});
            // Both nodes are copied before `holders` changes: the assignment below overwrites the
            // entry that `target` points to.
            const std::optional<std::uint64_t> moved =
                source == holders.end() ? std::nullopt : std::optional<std::uint64_t>(source->second);
            const std::optional<std::uint64_t> replaced =
                target == holders.end() ? std::nullopt : std::optional<std::uint64_t>(target->second);
            if (moved) {
                holders[{operation.otherParent, operation.otherName}] = *moved;
                names[*moved] = pathIn(operation.otherParent, operation.otherName);
            }
            // In an exchange the other node takes the old name; in a plain rename the old name is
            // freed.
            if ((operation.flags & RENAME_EXCHANGE) && replaced) {
                holders[{operation.parent, operation.name}] = *replaced;
                names[*replaced] = pathIn(operation.parent, operation.name);
            } else if (moved) {
                holders.erase({operation.parent, operation.name});
            }
        }
        std::ostringstream text;
        switch (operation.kind) {
        case 'C':
        case 'M':
            holders[{operation.parent, operation.name}] = operation.node;
            // Named before the text is made, so the line shows the new path. A file created as
            // "a.tmp" and renamed to "a" appears as "a" in the lines after the rename.
            names[operation.node] = pathIn(operation.parent, operation.name);
            text << (operation.kind == 'C' ? "create " : "mkdir ") << names[operation.node];
            break;
        case 'W': text << "write " << nodeName(names, operation.node) << " @" << operation.offset << " +" << operation.bytes.size(); break;
        case 'T': text << "truncate " << nodeName(names, operation.node) << " to " << operation.offset; break;
        case 'S': text << "fsync " << nodeName(names, operation.node); break;
        case 'D': text << "fdatasync " << nodeName(names, operation.node); break;
        case 'P': text << "chmod " << nodeName(names, operation.node) << " " << std::oct << operation.mode; break;
        case 'R':
            text << ((operation.flags & RENAME_EXCHANGE) ? "exchange " : "rename ") << pathIn(operation.parent, operation.name)
                 << " -> " << pathIn(operation.otherParent, operation.otherName);
            break;
        case 'L':
            holders[{operation.parent, operation.name}] = operation.node;
            text << "link " << nodeName(names, operation.node) << " as " << pathIn(operation.parent, operation.name);
            break;
        case 'U':
        case 'X':
            // The name is free again, but `names` keeps the node's last path, so a write through a
            // descriptor still open can be described.
            holders.erase({operation.parent, operation.name});
            text << (operation.kind == 'U' ? "unlink " : "rmdir ") << pathIn(operation.parent, operation.name);
            break;
        case 'K': text << "-- a step returned"; break;
        default: break;
        }
        operation.description = text.str();
        trace_ += operation.description + "\n";
    }
}

// Works through the points of failure in order and, for each, the ways in which unflushed changes
// may have survived. The recorded data stays as it is, but the folder at root_ is rebuilt for each
// new state and is left as the last check left it.
PowerLossReport PowerLossSimulation::replay(const PowerLossCheck& check) const {
    PowerLossReport report;
    report.operations = operations_.size();
    report.trace = trace_;

    // A flush line carries only an inode. This set decides whether it flushed a folder's names or
    // a file's bytes.
    std::set<std::uint64_t> folders;
    for (const auto& [node, entry] : baseline_.nodes) {
        if (entry.folder) folders.insert(node);
    }
    for (const auto& operation : operations_) {
        if (operation.kind == 'M') folders.insert(operation.node);
    }
    std::vector<Classified> classified(operations_.size());
    for (std::size_t index = 0; index < operations_.size(); ++index) {
        const auto& operation = operations_[index];
        Classified& entry = classified[index];
        switch (operation.kind) {
        case 'C': case 'M': case 'L': case 'U': case 'X': entry.groups = {namesOf(operation.parent)}; break;
        case 'R':
            entry.groups = {namesOf(operation.parent)};
            // A rename between folders changes the names of both; within one folder the group is
            // listed once.
            if (operation.otherParent != operation.parent) entry.groups.push_back(namesOf(operation.otherParent));
            break;
        case 'W': case 'T': entry.groups = {bytesOf(operation.node)}; break;
        case 'S': case 'D':
            entry.flushes = {folders.contains(operation.node) ? namesOf(operation.node) : bytesOf(operation.node)};
            break;
        default: break;
        }
    }
    std::map<Group, std::string> groupNames;
    for (std::size_t index = 0; index < operations_.size(); ++index) {
        for (const Group group : classified[index].groups) {
            if (groupNames.contains(group)) continue;
            const auto& operation = operations_[index];
            // A group is named after its first operation, for example "unflushed bytes (write a @0
            // +5, ...)".
            groupNames[group] = group > 0 ? "unflushed bytes (" + operation.description + ", ...)"
                                          : "unflushed names (" + operation.description + ", ...)";
        }
    }

    const FolderReuse folderReuse(root_.parent_path() / (root_.filename().string() + ".powerloss-parking"),
                                  folderInodes_);
    // States already checked, kept across all points of failure, since many of them leave the same
    // tree.
    std::set<std::string> seen;
    std::map<Group, std::size_t> flushedThrough; // operations before this index are flushed for the group
    // With n operations there are n + 1 points: 0 is the untouched baseline and n the moment after
    // the last operation.
    for (std::size_t done = 0; done <= operations_.size(); ++done) {
        if (done > 0) {
            // A flush covers what came before it. With a write at 0, an fsync at 1 and a write at
            // 2 to the same file, the value becomes 1: the write at 0 is flushed, the one at 2 is
            // not.
            for (const Group group : classified[done - 1].flushes) flushedThrough[group] = done - 1;
        }
        auto flushed = [&](std::size_t index, Group group) {
            const auto found = flushedThrough.find(group);
            return found != flushedThrough.end() && index < found->second;
        };
        // The groups with unflushed operations in this prefix.
        std::vector<Group> pending;
        // Groups are listed in order of first appearance. The position in this list is also the
        // position in each `keep` vector.
        for (std::size_t index = 0; index < done; ++index) {
            for (const Group group : classified[index].groups) {
                if (!flushed(index, group) && std::find(pending.begin(), pending.end(), group) == pending.end()) {
                    pending.push_back(group);
                }
            }
        }
        std::vector<std::vector<bool>> choices; // true: the group's unflushed operations are kept
        if (pending.size() <= kExhaustiveGroups) {
            for (std::size_t mask = 0; mask < (std::size_t{1} << pending.size()); ++mask) {
                std::vector<bool> keep(pending.size());
                // Each bit of the mask stands for one group. Three groups give 8 masks, and mask
                // 5, binary 101, keeps groups 0 and 2 and drops group 1. With nothing pending
                // there is a single, empty choice.
                for (std::size_t bit = 0; bit < pending.size(); ++bit) keep[bit] = (mask >> bit) & 1;
                choices.push_back(keep);
            }
        } else {
            // Too many groups to try each combination: all kept, all dropped, then each one
            // dropped alone and kept alone. For n groups that is 2n + 2 choices, so 10 groups
            // would take 22 instead of 1024.
            choices.push_back(std::vector<bool>(pending.size(), true));
            choices.push_back(std::vector<bool>(pending.size(), false));
            for (std::size_t flipped = 0; flipped < pending.size(); ++flipped) {
                std::vector<bool> keep(pending.size(), true);
                keep[flipped] = false;
                choices.push_back(keep);
                std::vector<bool> drop(pending.size(), false);
                drop[flipped] = true;
                choices.push_back(drop);
            }
        }
        PowerLossMoment moment;
        moment.returned = done == operations_.size();
        // Counts the step marks within this prefix, so the check knows which steps had already
        // returned and may be held to their promises.
        moment.stepsReturned = static_cast<std::size_t>(std::count_if(
            operations_.begin(), operations_.begin() + static_cast<long>(done), [](const auto& operation) { return operation.kind == 'K'; }));
        for (const auto& keep : choices) {
            auto kept = [&](Group group) {
                const auto position = std::find(pending.begin(), pending.end(), group);
                // A group that is not pending has nothing unflushed, so it counts as kept.
                return position == pending.end() || keep[static_cast<std::size_t>(position - pending.begin())];
            };
            Model model(baseline_);
            for (std::size_t index = 0; index < done; ++index) {
                const auto& groups = classified[index].groups;
                const bool anyFlushed = std::any_of(groups.begin(), groups.end(), [&](Group group) { return flushed(index, group); });
                const bool allKept = std::all_of(groups.begin(), groups.end(), kept);
                // An operation is applied whole or not at all. For a rename between two folders, a
                // flush of either one is enough to keep it; with neither flushed, both groups must
                // be kept, so that no state shows half a rename.
                if (groups.empty() || anyFlushed || allKept) model.apply(operations_[index]);
            }
            const std::string state = model.describe();
            // The moment is part of the key, because the same tree may be acceptable before a step
            // returns and a failure after it.
            const std::string key = std::to_string(moment.stepsReturned) + (moment.returned ? " returned\n" : "\n") + state;
            if (!seen.insert(key).second) continue;
            ++report.statesChecked;
            // Built anew for each state, because the check may change the folder while recovering
            // it.
            model.build(root_, folderReuse);
            std::string failure;
            try {
                // An empty string means the state passed. An exception is recorded as a failure,
                // so one bad state does not end the replay.
                failure = check(root_, moment);
            } catch (const std::exception& error) {
                failure = std::string("recovery threw: ") + error.what();
            }
            if (failure.empty()) continue;
            ++report.failingStates;
            // Counted above even when the list is full, so the totals stay complete.
            if (report.findings.size() >= kReportedFindings) continue;
            PowerLossFinding finding;
            finding.operationsDone = done;
            finding.moment = moment;
            finding.lastOperation = done == 0 ? "(none)" : operations_[done - 1].description;
            for (std::size_t position = 0; position < pending.size(); ++position) {
                // Names each pending group that was dropped, separated by "; ". If nothing was
                // dropped it stays empty, which summary prints as "nothing".
                if (!keep[position]) finding.lost += (finding.lost.empty() ? "" : "; ") + groupNames[pending[position]];
            }
            finding.state = state;
            finding.failure = failure;
            report.findings.push_back(std::move(finding));
        }
    }
    return report;
}

} // namespace tessory::testing
