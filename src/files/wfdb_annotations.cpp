/*
 * Parses WFDB annotation files in MIT format into a list of annotations. ReadWfdbAnnotations
 * checks that the path is an existing regular file within the size limit, reads it whole, and
 * hands the bytes to ParseWfdbAnnotations. The parser walks little-endian 16-bit words, keeping a
 * running sample time plus a channel and number carried from one annotation to the next. The
 * remaining functions classify annotation codes and name them.
 */
#include "files/wfdb_annotations.h"

#include "foundation/fileutils.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

// Codes 59 to 63 are not annotations; they move the time or change the last annotation.
constexpr int kSkip = 59;
constexpr int kNum = 60;
constexpr int kSub = 61;
constexpr int kChn = 62;
constexpr int kAux = 63;

// The 10-bit field of NUM and SUB is signed.
int Signed10(int value) { return value >= 512 ? value - 1024 : value; }

} // namespace

bool ParseWfdbAnnotations(const uint8_t *bytes, size_t count, std::vector<WfdbAnnotation> &out, MString &why)
{
    out.clear();
    why = MString();
    auto fail = [&why](size_t at, const std::string &reason) {
        why = MString::FromUtf8("byte " + std::to_string(at) + " of the annotation file: " + reason);
        return false;
    };
    // Little-endian: bytes 0x05, 0x04 give 0x0405, which is code 1 with step 5.
    auto word = [bytes](size_t at) { return static_cast<unsigned>(bytes[at] | bytes[at + 1] << 8); };

    int64_t time = 0;
    int channel = 0;
    int number = 0;
    size_t at = 0;
    // A word needs two bytes, so a single trailing byte is ignored.
    while (at + 2 <= count) {
        const unsigned w = word(at);
        const int code = static_cast<int>(w >> 10);
        const int step = static_cast<int>(w & 0x3FF);
        if (code == 0 && step == 0)
            return true; // the end word
        // The SKIP interval follows in two more words, so six bytes in all must remain.
        if (code == kSkip) {
            if (at + 6 > count)
                return fail(at, "a SKIP without its interval");
            // Signed 32 bits, the high 16-bit word first.
            const int32_t skip = static_cast<int32_t>(word(at + 2) << 16 | word(at + 4));
            // The running time may dip below 0 here: detectors write a note at 0, a SKIP of -1
            // and a step of 1 to the next annotation. Only an annotation must not lie before 0.
            time += skip;
            at += 6;
            continue;
        }
        // Modifier words change the last annotation. NUM and CHN also set the value that later
        // annotations inherit; SUB does not.
        if (code >= kNum) {
            if (out.empty())
                return fail(at, "a modifier before any annotation");
            WfdbAnnotation &last = out.back();
            if (code == kNum) {
                // The 10-bit value is two's complement: 1023 gives -1, and 511 stays 511.
                number = Signed10(step);
                last.Number = number;
            } else if (code == kSub) {
                last.SubType = Signed10(step);
            } else if (code == kChn) {
                channel = step;
                last.Channel = channel;
            } else { // AUX: `step` bytes of text, padded to an even count
                const size_t length = static_cast<size_t>(step);
                if (at + 2 + length > count)
                    return fail(at, "an AUX text longer than the file");
                last.Aux.assign(reinterpret_cast<const char *>(bytes + at + 2), length);
                // The text is padded to an even length, so 5 bytes advance 6, plus the 2 of the
                // word. A pad byte past the end only ends the loop, because `at` then exceeds
                // count.
                at += (length + 1) & ~size_t(1);
            }
            at += 2;
            continue;
        }
        // Any other code, including 0 with a non-zero step, is an annotation `step` samples after
        // the running time.
        time += step;
        if (time < 0)
            return fail(at, "an annotation before the record's start");
        WfdbAnnotation annotation;
        annotation.Sample = time;
        annotation.Code = code;
        annotation.Channel = channel; // channel and number carry on until changed
        annotation.Number = number;
        out.push_back(std::move(annotation));
        at += 2;
    }
    // Files cut short of their end word are common; what came whole is kept.
    return true;
}

bool ReadWfdbAnnotations(const MString &path, std::vector<WfdbAnnotation> &out, MString &why)
{
    out.clear();
    struct stat info {};
    const std::string native = NativePath(path).ToUtf8();
    if (::stat(native.c_str(), &info) != 0) {
        why = u"the annotation file does not exist";
        return false;
    }
    if (!S_ISREG(info.st_mode)) {
        why = u"the annotation path is not a regular file";
        return false;
    }
    // The size is checked before the buffer is sized from it, so an oversized file fails here
    // rather than in the allocation.
    if (info.st_size > kMaxWfdbAnnotationBytes) {
        why = MString::FromUtf8("the annotation file is " + std::to_string(info.st_size) + " bytes, more than the " +
                                std::to_string(kMaxWfdbAnnotationBytes) + " that can be read");
        return false;
    }
    FileHandle file(OpenForReading(path));
    if (!file) {
        why = u"the annotation file cannot be opened for reading";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(info.st_size));
    size_t fill = 0;
    while (fill < bytes.size()) {
        // read may return fewer bytes than asked, hence the loop. A 0 means the file ended early,
        // and only the bytes read are parsed.
        const ssize_t got = ::read(file.Get(), bytes.data() + fill, bytes.size() - fill);
        if (got < 0) {
            why = u"the annotation file cannot be read";
            return false;
        }
        if (got == 0)
            break;
        fill += static_cast<size_t>(got);
    }
    return ParseWfdbAnnotations(bytes.data(), fill, out, why);
}

bool IsWfdbBeatCode(int code)
{
    return (code >= 1 && code <= 13) || code == 25 || code == 30 || code == 34 || code == 35 || code == 38 ||
           code == 41;
}

const char *WfdbCodeMnemonic(int code)
{
    static const char *const kMnemonics[] = {
        "",  "N", "L", "R", "a", "V", "F", "J", "A", "S", "E", "j", "/", "Q", "~", "",  "|",  "",  "s", "T", "*",
        "D", "\"", "=", "p", "B", "^", "t", "+", "u", "?", "!", "[", "]", "e", "n", "@", "x", "f", "(", ")", "r"};
    // A code outside the table, a negative one included, gives an empty mnemonic.
    return code >= 0 && code < static_cast<int>(sizeof kMnemonics / sizeof *kMnemonics) ? kMnemonics[code] : "";
}
