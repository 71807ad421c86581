#include "files/cardio_open.h"

#include "foundation/fileutils.h"
#include "signal/bufproxy.h"

#include <vector>

bool OpenCardioForReading(const MString &path, FileBuffer &buffer, CardioOpenResult &result, MString &why)
{
    result = CardioOpenResult{};
    why = MString();
    if (path.IsEmpty() || !PathExists(path)) {
        why = u"the file does not exist";
        return false;
    }
    if (!buffer.Open(BufProxy::kViewWindowBytes, BufProxy::kViewChannels, path, false) || !buffer.HasFile()) {
        why = u"the file cannot be opened for reading";
        return false;
    }
    const int length = buffer.HeaderLength();
    if (length <= 0) {
        why = u"there is no header (its length is 0, or runs past the end of the file)";
        return false;
    }
    if (length > kCardioMaxHeaderBytes) {
        why = MString(u"the header length ") + MString::FromInt64(length) + u" is beyond any real header";
        return false;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (!buffer.ReadHeader(bytes.data(), length)) {
        why = u"the header cannot be read";
        return false;
    }
    MString parseWhy;
    const CardioParse parsed = ParseCardioHeader(bytes.data(), bytes.size(), result.Header, parseWhy);
    if (parsed == CardioParse::Failed) {
        why = parseWhy;
        return false;
    }
    if (parsed == CardioParse::ExtrasDamaged)
        result.Warning = parseWhy;
    const MVarArray *chest = result.Header.Extra.Find(MVariant(kCardioHasChestKey));
    result.HasChest = chest && chest->Value.AsInt() != 0 && buffer.ChannelHasRecords(6);
    return true;
}
