/*
 * Builds report texts from tables of fixed text around index values looked up in an HRV result
 * array, translating each fixed text through the host when one is given.
 */
#include "hrv/hrv_report.h"

#include "hrv/hrv_indices.h"
#include "signal/signalhost.h"

#include <iterator>

namespace {

// Looks up the index's entry, then its "Val"; if either is missing the value stays 0.
MString Value(const MVarArray &results, const char *name)
{
    double v = 0;
    if (const MVarArray *entry = results.Find(MVariant(name)))
        if (const MVarArray *val = entry->Find(MVariant("Val")))
            v = val->Value.AsReal();
    return MString::FromReal(v, 10, 2);
}

// Fixed text before the value, the index's key in the results, and fixed text after; either text
// may be empty.
struct Line {
    const char *before;
    const char *name;
    const char *after;
};

// An empty text or a null host skips the translator.
MString Tr(const char *text, const SignalHost *host)
{
    const MString source(text);
    return host && !source.IsEmpty() ? host->Translate(source) : source;
}

// Line breaks sit in the `before` texts, so the first entry has none and the text ends with the
// last unit.
MString Compose(const MVarArray &results, const Line *lines, size_t count, const SignalHost *host)
{
    MString text;
    for (size_t i = 0; i < count; ++i)
        text += Tr(lines[i].before, host) + Value(results, lines[i].name) + Tr(lines[i].after, host);
    return text;
}

} // namespace

// HF, LF, VLF and ULF appear twice: first under their percentage keys, then under their ms^2 keys.
MString HrvShortReport(const MVarArray &results, const SignalHost *host)
{
    using namespace hrv;
    static const Line kLines[] = {
        {"SI = ", kSi, " о.е."},
        {"\r\nMo = ", kMo, " мс"},
        {"\r\nAmo = ", kAmo, ""},
        {"\r\nCV = ", kCv, " %"},
        {"\r\nHBR = ", kHeartRate, " уд/мин"},
        {"\r\nSDNN = ", kSdnn, " мс"},
        {"\r\n *******************\r\nHF = ", kHfPercent, " %"},
        {"\r\nLF = ", kLfPercent, " %"},
        {"\r\nVLF = ", kVlfPercent, " %"},
        {"\r\n *******************\r\nHF = ", kHf, " мс^2"},
        {"\r\nLF = ", kLf, " мс^2"},
        {"\r\nVLF = ", kVlf, " мс^2"},
        {"\r\n *******************\r\nULF = ", kUlfPercent, " %"},
        {"\r\nULF = ", kUlf, " мс^2"},
        {"\r\nTP = ", kTp, " мс^2"},
        {"\r\nLF/HF = ", kLfHf, ""},
        {"\r\nIC = ", kIc, ""},
        {"\r\nRMSSD = ", kRmssd, " мс"},
        {"\r\nPNN50 = ", kPnn50, " %"},
        {"\r\nMxDMn = ", kMxDMn, " мс"},
        {"\r\nMxRMn = ", kMxRMn, ""},
    };
    return Compose(results, kLines, std::size(kLines), host);
}

MString HrvFullReport(const MVarArray &results, int intervalCount, bool tooFew, const MString &conclusion,
                      const SignalHost *host)
{
    using namespace hrv;
    MString text;
    // The interval count sits between two separately translated halves of the warning.
    if (tooFew)
        text += Tr("Для корректной диагностики требуется больше статистической информации! Собрано ", host) +
                MString::FromInt64(intervalCount) + Tr(" кардиоинтервалов.\r\n\r\n", host);
    // The conclusion goes in untranslated, followed by a blank line before the indices.
    text += conclusion + MString("\r\n\r\n");
    static const Line kLines[] = {
        {"Индекс напряжения(SI)=", kSi, " о.е."},
        {"\r\nМода(Mo)=", kMo, " мс"},
        {"\r\nАмплитуда моды(Amo)=", kAmo, ""},
        {"\r\nКоэффициент вариации(CV)=", kCv, " %"},
        {"\r\nСредняя частота сердечных сокращений(HBR)=", kHeartRate, " уд/мин"},
        {"\r\nСреднеквадратичное отклонение(SDNN)=", kSdnn, " мс"},
    };
    return text + Compose(results, kLines, std::size(kLines), host);
}
