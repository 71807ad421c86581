/*
 * Gives each test a scratch folder under the system temp directory, removed with everything in it
 * when the TempDir is destroyed. It also offers whole-file byte reading and writing, and a builder
 * that appends little-endian integers and length-prefixed UTF-16 text for binary fixtures. Tests
 * name files inside the folder with File and pass those paths to the read and write helpers.
 */
#pragma once
// A temporary folder per test and whole-file helpers.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

class TempDir {
public:
    TempDir()
    {
        // mkdtemp overwrites the trailing XXXXXX in place, so the pattern must be a writable
        // buffer, which data() gives since C++17.
        std::string pattern = (std::filesystem::temp_directory_path() / "corvanta-test-XXXXXX").string();
        // If creation fails, path_ stays empty: File then yields bare names, and the destructor
        // deletes nothing.
        if (char *made = ::mkdtemp(pattern.data()))
            path_ = made;
    }
    ~TempDir()
    {
        // The error_code overload keeps remove_all from throwing inside a destructor.
        std::error_code ec;
        if (!path_.empty())
            std::filesystem::remove_all(path_, ec);
    }
    // Copying is deleted so two objects can never both remove the same folder.
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;

    const std::filesystem::path &Path() const { return path_; }
    std::string File(const std::string &name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

inline std::vector<uint8_t> ReadWholeFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator stop it being parsed as a function
    // declaration. A file that cannot be opened reads as an empty vector.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteWholeFile(const std::string &path, const std::vector<uint8_t> &bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Little-endian byte building for hand-made fixtures.
struct ByteBuilder {
    std::vector<uint8_t> bytes;
    ByteBuilder &u8(uint8_t v)
    {
        bytes.push_back(v);
        return *this;
    }
    ByteBuilder &i32(int32_t v)
    {
        // Lowest byte first: i32(0x01020304) appends 04 03 02 01. Negative values keep their
        // two's-complement bits through the uint32_t cast.
        for (int i = 0; i < 4; ++i)
            bytes.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
        return *this;
    }
    ByteBuilder &text(const std::u16string &s)
    {
        if (s.empty())
            return i32(0);
        // The prefix counts bytes including the two-byte terminator: u"AB" writes 6, then 41 00 42
        // 00 00 00.
        i32(static_cast<int32_t>(2 * (s.size() + 1)));
        for (char16_t c : s) {
            bytes.push_back(static_cast<uint8_t>(c & 0xFF));
            bytes.push_back(static_cast<uint8_t>(c >> 8));
        }
        bytes.push_back(0);
        bytes.push_back(0);
        return *this;
    }
    ByteBuilder &append(const std::vector<uint8_t> &more)
    {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
};
