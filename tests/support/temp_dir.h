#pragma once
// A temporary folder removed with everything in it when the test ends, and
// small whole-file helpers.

#include <sys/stat.h>
#include <sys/types.h>

#include <string>

class TempDir {
  public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return m_path; }
    std::string File(const std::string& name) const { return m_path + "/" + name; }

  private:
    std::string m_path;
};

void WriteFile(const std::string& path, const std::string& text);
// The whole file, or "" when it does not exist.
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
// The permission bits of the file at `path` (stat), or -1 when there is none.
int FileMode(const std::string& path);

// Sets the process umask for the scope and puts the old one back after it.
class ScopedUmask {
  public:
    explicit ScopedUmask(mode_t mask) : m_old(::umask(mask)) {}
    ~ScopedUmask() { ::umask(m_old); }
    ScopedUmask(const ScopedUmask&) = delete;
    ScopedUmask& operator=(const ScopedUmask&) = delete;

  private:
    mode_t m_old;
};
