/*
 * Makes a fresh directory under the system temporary folder for each TempDir and deletes its whole
 * tree on destruction, plus whole-file helpers that report trouble as non-fatal gtest failures.
 */
#include "tests/support/temp_dir.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "vimko-test-XXXXXX").string();
    // mkdtemp rewrites the trailing six X characters in place, so pattern itself becomes the path
    // kept in m_path; on failure the test is marked failed but the template is still kept.
    char* made = mkdtemp(pattern.data());
    if (made == nullptr) ADD_FAILURE() << "mkdtemp failed";
    m_path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    if (!out) ADD_FAILURE() << "cannot write " << path;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool FileExists(const std::string& path) {
    return std::filesystem::exists(path);
}

int FileMode(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return -1;
    // The 07777 mask keeps the permission, setuid, setgid and sticky bits and drops the file-type
    // bits, so a 0600 file gives 384.
    return static_cast<int>(info.st_mode & 07777);
}
