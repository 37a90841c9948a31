// What the check of the bundle's rights costs on a tree the size of a real
// bundle with its product (30,000 files in 600 folders by default): the walk
// over the system's own tree (Linux: the mode bits; on a Windows PC, the real
// owners and access lists), and the same walk over the tree made up in memory
// that the tests use (the rules alone, without the system's calls). Prints the
// time per file; nothing is asserted.
//
//   rights_walk_bench [FILES] [ROUNDS]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/AccessRights.h"
#include "support/Fakes.h"

namespace tv {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int kFilesPerFolder = 50;

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double TimeCheck(platform::IRightsTree& tree, const std::string& root, std::size_t& objects) {
    const auto start = Clock::now();
    const platform::TreeRights found = platform::CheckTree(tree, root);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    objects = found.objects;
    if (found.state != platform::TreeRights::State::Checked)
        std::fprintf(stderr, "the tree was not checked (state %d): %s\n", static_cast<int>(found.state),
                     found.reason.c_str());
    return seconds;
}

void Report(const char* what, const std::vector<double>& rounds, std::size_t objects) {
    const double median = Median(rounds);
    std::printf("%-34s %8zu objects  %8.1f ms  %6.2f us per object (median of %zu)\n", what, objects, median * 1e3,
                objects ? median * 1e6 / static_cast<double>(objects) : 0.0, rounds.size());
}

int Run(int files, int rounds) {
    test::TempDir dir;
    const std::string root = dir.Path() + "bundle/";
    test::FakeRightsTree fake;
    fake.Add(root, true, platform::kProtectedFolderSddl);
    const std::string folderSddl = "O:BAD:AI(A;OICIID;FA;;;SY)(A;OICIID;FA;;;BA)(A;OICIID;0x1200a9;;;BU)";
    const std::string fileSddl = "O:BAD:AI(A;ID;FA;;;SY)(A;ID;FA;;;BA)(A;ID;0x1200a9;;;BU)";
    for (int i = 0; i < files; ++i) {
        const std::string folder = root + "f" + std::to_string(i / kFilesPerFolder / 20) + "/s" +
                                   std::to_string(i / kFilesPerFolder) + "/";
        if (i % kFilesPerFolder == 0) {
            std::filesystem::create_directories(std::filesystem::u8path(folder));
            fake.Add(folder.substr(0, folder.find("/s", root.size())), true, folderSddl);
            fake.Add(folder, true, folderSddl);
        }
        const std::string file = folder + "file" + std::to_string(i) + ".php";
        std::ofstream(std::filesystem::u8path(file)) << "<?php\n";
        fake.Add(file, false, fileSddl);
    }
    std::unique_ptr<platform::IRightsTree> system = platform::SystemRightsTree();
    std::vector<double> real, memory;
    std::size_t realObjects = 0, memoryObjects = 0;
    for (int round = 0; round < rounds; ++round) {
        real.push_back(TimeCheck(*system, root, realObjects));
        memory.push_back(TimeCheck(fake, root, memoryObjects));
    }
    std::printf("The check of the bundle's rights, %d files:\n", files);
    Report("the system's tree", real, realObjects);
    Report("the tree in memory (rules alone)", memory, memoryObjects);
    return 0;
}

}  // namespace
}  // namespace tv

int main(int argc, char** argv) {
    const int files = argc > 1 ? std::atoi(argv[1]) : 30000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    return tv::Run(files > 0 ? files : 30000, rounds > 0 ? rounds : 5);
}
