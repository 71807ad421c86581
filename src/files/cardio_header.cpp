/*
 * Serializes the record header as the raw bits of its date followed by version, name, notes and
 * the extras tree, and parses the same layout back from a byte block. Parsing wraps the bytes in a
 * read-only stream and checks each text's length prefix against the bytes left before handing it
 * to the text reader. It refuses unknown versions and reads extras only for version 2.1. A damaged
 * extras tree gives its own result, leaving the fields read before it in the header.
 */
#include "files/cardio_header.h"

#include "foundation/mbasestream.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

bool IsKnownCardioVersion(const MString &version)
{
    return version == kCardioVersion20 || version == kCardioVersion21;
}

bool SerializeCardioHeader(const CardioHeader &header, MStream &out)
{
    uint64_t raw;
    // memcpy carries the double's bit pattern unchanged into the integer without an aliasing cast.
    std::memcpy(&raw, &header.Date, sizeof raw);
    return mstreamio::WriteU64(out, raw) && header.Version.Write(out) && header.Name.Write(out) &&
           header.Notes.Write(out) && header.Extra.Write(out);
}

namespace {

// A read-only stream over the header bytes, so the text and tree readers can run on them.
class ByteSource : public MBaseStream {
public:
    ByteSource(const uint8_t *bytes, size_t length) : bytes_(bytes), length_(static_cast<int64_t>(length)) {}
    bool Write(const void *, int64_t) override { return false; }
    int64_t Seek(int64_t position) override
    {
        // The position is clamped to 0..length, so a seek never leaves the block.
        position_ = position < 0 ? 0 : (position > length_ ? length_ : position);
        return position_;
    }
    int64_t GetPosition() override { return position_; }
    int64_t GetSize() override { return length_; }
    int64_t Read(void *data, int64_t length) override
    {
        // A read near the end returns only what is left, and a length of zero or less reads
        // nothing.
        const int64_t n = length <= 0 ? 0 : std::min(length, length_ - position_);
        if (n > 0)
            std::memcpy(data, bytes_ + position_, static_cast<size_t>(n));
        position_ += n;
        return n;
    }
    int64_t Left() const { return length_ - position_; }

private:
    const uint8_t *bytes_;
    int64_t length_;
    int64_t position_ = 0;
};

// A text whose byte count fits in what is left, read by the program's own text reader.
bool ReadText(ByteSource &in, MString &text, const char *field, MString &why)
{
    const int64_t at = in.GetPosition();
    int32_t count = 0;
    if (!mstreamio::ReadI32(in, count)) {
        why = MString::FromUtf8(std::string("the header ends before the ") + field);
        return false;
    }
    // A count of 12 with 8 bytes left, or an odd count such as 7, fails here before the text
    // reader sees it.
    if (count < 0 || count > in.Left() || count % 2 != 0) {
        why = MString::FromUtf8(std::string("the ") + field + " has a bad length (" + std::to_string(count) +
                                " bytes, " + std::to_string(in.Left()) + " left in the header)");
        return false;
    }
    // Rewinds to the count so that the text reader reads the prefix itself.
    in.Seek(at);
    if (!text.Read(in)) {
        why = MString::FromUtf8(std::string("the ") + field + " cannot be read");
        return false;
    }
    return true;
}

} // namespace

CardioParse ParseCardioHeader(const uint8_t *bytes, size_t length, CardioHeader &header, MString &why)
{
    // The header is reset first, so a failure leaves only the fields read before it.
    header = CardioHeader{};
    why = MString();
    if (!bytes || length == 0) {
        why = u"the file has no header";
        return CardioParse::Failed;
    }
    ByteSource in(bytes, length);
    uint64_t raw = 0;
    if (!mstreamio::ReadU64(in, raw)) {
        why = u"the header is too short for its date";
        return CardioParse::Failed;
    }
    double date;
    std::memcpy(&date, &raw, sizeof date);
    // A date that is not a number would spread into every text made from it.
    header.Date = std::isfinite(date) ? date : 0;

    if (!ReadText(in, header.Version, "version", why))
        return CardioParse::Failed;
    if (!IsKnownCardioVersion(header.Version)) {
        why = MString(u"unknown version \"") + header.Version.Mid(0, 40) + u"\"";
        return CardioParse::Failed;
    }
    if (!ReadText(in, header.Name, "name", why) || !ReadText(in, header.Notes, "notes", why))
        return CardioParse::Failed;
    if (header.Version == kCardioVersion21) {
        MVarArray extra;
        if (!extra.Read(in)) {
            why = u"the extras of the header cannot be read";
            return CardioParse::ExtrasDamaged;
        }
        header.Extra = std::move(extra);
    }
    return CardioParse::Ok;
}
