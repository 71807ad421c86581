#include "files/beat_list.h"

#include "files/wfdb_annotations.h"
#include "files/wfdb_header.h"
#include "foundation/fileutils.h"
#include "foundation/json.h"

#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

namespace {

// The annotation code of a note (a comment in its text).
constexpr int kWfdbNoteCode = 22;

bool LooksLikeJson(const std::string &bytes)
{
    const size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string::npos && bytes[first] == '{';
}

bool ReadJsonBeats(const std::string &text, std::vector<ReferenceBeat> &beats, MString &why)
{
    JsonValue doc;
    std::string error;
    if (!JsonParse(text, doc, error)) {
        why = MString::FromUtf8("not readable JSON: " + error);
        return false;
    }
    const JsonValue *list = doc.Find("beats");
    if (!list || list->GetType() != JsonValue::Type::Array) {
        why = u"the JSON has no \"beats\" list (as beats --json writes it)";
        return false;
    }
    for (size_t i = 0; i < list->Items().size(); ++i) {
        const JsonValue &item = list->Items()[i];
        if (!item.IsNumber() || !std::isfinite(item.AsReal()) || item.AsReal() < 0) {
            why = MString::FromUtf8("beat " + std::to_string(i + 1) + " is not a time in seconds");
            return false;
        }
        beats.push_back({item.AsReal(), BeatClass::Normal});
    }
    return true;
}

bool ReadAnnotationBeats(const MString &path, double rate, std::vector<ReferenceBeat> &beats, MString &why)
{
    if (!(rate > 0)) {
        WfdbHeader header;
        const MString headerPath = AnnotationHeaderPath(path);
        MString headerWhy;
        if (!header.Load(headerPath, headerWhy)) {
            why = MString(u"the sampling rate comes from the record's header ") + headerPath + u": " + headerWhy;
            return false;
        }
        rate = header.Frequency;
    }
    std::vector<WfdbAnnotation> annotations;
    if (!ReadWfdbAnnotations(path, annotations, why))
        return false;
    // A file written at another time resolution than the record's says so in a note of its own;
    // its sample numbers count in that resolution.
    for (const WfdbAnnotation &a : annotations) {
        constexpr std::string_view kResolution = "## time resolution:";
        double own = 0;
        if (a.Code == kWfdbNoteCode && a.Aux.rfind(kResolution, 0) == 0) {
            const std::string value = a.Aux.substr(kResolution.size());
            const size_t first = value.find_first_not_of(' ');
            const char *begin = value.data() + (first == std::string::npos ? value.size() : first);
            const auto [end, ec] = std::from_chars(begin, value.data() + value.size(), own);
            if (ec == std::errc() && std::isfinite(own) && own > 0 && own <= WfdbHeader::kMaxFrequency)
                rate = own;
            break;
        }
    }
    for (const WfdbAnnotation &a : annotations)
        if (IsWfdbBeatCode(a.Code))
            beats.push_back({static_cast<double>(a.Sample) / rate, WfdbBeatClass(a.Code)});
    return true;
}

} // namespace

BeatClass WfdbBeatClass(int code)
{
    switch (code) {
    case 4:  // aberrated atrial premature
    case 7:  // nodal premature
    case 8:  // atrial premature
    case 9:  // supraventricular premature
    case 35: // supraventricular escape
        return BeatClass::Supraventricular;
    case 5:  // premature ventricular contraction
    case 10: // ventricular escape
    case 41: // R-on-T premature ventricular
        return BeatClass::Ventricular;
    case 6: // fusion of ventricular and normal
        return BeatClass::Fusion;
    case 12: // paced
    case 13: // unclassifiable
    case 38: // fusion of paced and normal
        return BeatClass::Unknown;
    default: // normal, bundle-branch block, atrial and nodal escape
        return BeatClass::Normal;
    }
}

MString AnnotationHeaderPath(const MString &annotationPath)
{
    const std::string path = NativePath(annotationPath).ToUtf8();
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1);
    return MString::FromUtf8((hasExtension ? path.substr(0, dot) : path) + ".hea");
}

bool ReadBeatList(const MString &path, double rate, std::vector<ReferenceBeat> &beats, MString &why)
{
    beats.clear();
    std::string text;
    std::string error;
    if (!ReadFileText(path, kMaxBeatJsonBytes, text, error)) {
        // Annotation files may be larger than any JSON: their own reader has its own bound.
        if (error.rfind("larger than", 0) != 0) {
            why = MString::FromUtf8(error);
            return false;
        }
        return ReadAnnotationBeats(path, rate, beats, why);
    }
    if (!LooksLikeJson(text))
        return ReadAnnotationBeats(path, rate, beats, why);
    // An annotation file may begin with the byte of '{' too: it is tried when the JSON reader fails,
    // and the JSON reader's reason is given when both fail.
    MString jsonWhy;
    if (ReadJsonBeats(text, beats, jsonWhy))
        return true;
    beats.clear();
    MString annotationWhy;
    if (ReadAnnotationBeats(path, rate, beats, annotationWhy))
        return true;
    beats.clear();
    why = jsonWhy;
    return false;
}
