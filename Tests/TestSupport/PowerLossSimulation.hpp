#pragma once
// Power-loss simulation for durable file formats.
//
// A killed process loses nothing it wrote: the kernel still holds it. A power
// loss can lose what was not flushed: bytes written to a file after its last
// fsync/fdatasync, and names created, renamed or removed in a folder after the
// folder's last fsync. This harness shows what a format does then:
// 1. the scenario's starting state is made and read as the durable baseline;
// 2. the scenario's operation runs in a child process with the recorder
//    (PowerLossRecorder.c, preloaded) logging every change and flush below
//    the folder;
// 3. for every prefix of the log, each state a power loss could leave is built
//    afresh at the same path and handed to the scenario's check, which runs the
//    format's own recovery and states its promise.
//
// The states of one prefix: every operation before a flush that covers it is
// kept. Each file's unflushed bytes (writes and truncations since its last
// flush) are kept or dropped together, and so is each folder's unflushed list
// of name changes; a rename between two folders stays only when it is flushed
// through either folder or both folders keep it. With at most
// kExhaustiveGroups such groups every combination is built; with more, all
// kept, all dropped, and each group alone flipped from either. Identical states
// are checked once. Folders keep their identity (device and inode) from state
// to state, as through a real power loss; files are made anew, so a format
// that pins a file's inode or change time in its records cannot be checked
// here. Not modelled: torn writes within one write call, reordering of one
// file's unflushed writes, mode changes (always kept), data reached through
// mmap.
//
// Thread-compatible; runs child processes and blocks on them.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tessory::testing {

struct PowerLossOperation {
    char kind = 0; // as in the log: C M W T S D R L U X P, and K for a step marked
    std::uint64_t node = 0;   // the file or folder written, flushed, created or linked
    std::uint64_t parent = 0; // the folder of `name`
    std::string name;
    std::uint64_t otherParent = 0; // a rename's target folder
    std::string otherName;
    std::uint64_t offset = 0; // W: where; T: the new length
    std::string bytes;
    unsigned mode = 0;
    unsigned flags = 0;
    std::string description;
};

// A folder tree as the model holds it: nodes by a number of the model's own
// (an inode number the kernel reuses becomes a new node).
struct PowerLossNode {
    bool folder = false;
    unsigned mode = 0600;
    std::string bytes;
    std::map<std::string, std::uint64_t> entries;
};

struct PowerLossTree {
    std::uint64_t root = 0;
    std::map<std::uint64_t, PowerLossNode> nodes;
};

// How far the operation had come when the power failed.
struct PowerLossMoment {
    // Steps whose promise holds from now on: markPowerLossStep() calls the
    // operation made before the last kept operation.
    std::size_t stepsReturned = 0;
    // Every logged operation was done: the whole operation had returned.
    bool returned = false;
};

struct PowerLossFinding {
    std::size_t operationsDone = 0; // how many logged operations the power loss followed
    PowerLossMoment moment;
    std::string lastOperation;
    std::string lost;  // what the state lost of the unflushed operations
    std::string state; // the rebuilt tree, one entry a line
    std::string failure;
};

struct PowerLossReport {
    std::size_t operations = 0;
    std::size_t statesChecked = 0;
    std::size_t failingStates = 0;
    std::vector<PowerLossFinding> findings; // the first few failing states
    std::string trace;                      // the log, one operation a line

    bool passed() const noexcept { return failingStates == 0; }
    std::string summary() const;
};

// Given a rebuilt state at the scenario's folder and the moment, runs recovery
// and answers the broken promise, or an empty string when it holds. Exceptions
// count as failures.
using PowerLossCheck = std::function<std::string(const std::filesystem::path& root, const PowerLossMoment& moment)>;

// Called by a recorded operation after a step that promises durability (a
// save that returned); does nothing when no recorder is running.
void markPowerLossStep();

class PowerLossSimulation {
public:
    static constexpr std::size_t kExhaustiveGroups = 5;
    static constexpr std::size_t kReportedFindings = 5;

    // `root` must exist; its contents now are the durable baseline.
    explicit PowerLossSimulation(std::filesystem::path root);

    // Runs the command (program and arguments) with the recorder preloaded and
    // records what it does below the folder. Throws when it fails to start or
    // exits other than 0 (with its error output).
    void record(const std::vector<std::string>& command);

    // Rebuilds each state at the folder (replacing what is there) and checks it.
    PowerLossReport replay(const PowerLossCheck& check) const;

    const std::vector<PowerLossOperation>& operations() const noexcept { return operations_; }

private:
    std::filesystem::path root_;
    PowerLossTree baseline_;
    std::map<std::uint64_t, std::uint64_t> nodeOfInode_;
    std::map<std::uint64_t, std::uint64_t> folderInodes_; // node to inode, of the folders the operation saw
    std::vector<PowerLossOperation> operations_;
    std::string trace_;
};

// The path of the recorder library that this build made.
std::filesystem::path powerLossRecorderLibrary();

} // namespace tessory::testing
