/*
 * Checks whether a newer build is published. Check fetches the update file with the inherited Get
 * and accepts it only on status 200 with no "Error" in the text. It then reads the product key's
 * entry with ParseUpdateEntry and stores the build and extra. IsNewer compares the leading number
 * of a build text with the build given at construction. UrlOnHost builds the addresses of the
 * update file and the download page from a bare host.
 */
#include "update/http_update.h"

#include "update/http_text.h"

#include <exception>
#include <string>

namespace {

// "http://" + host + path when host is a bare "name[:port]", else empty.
MString UrlOnHost(const MString &host, const char16_t *path)
{
    const MString trimmed = host.Trim();
    // A '/' would let the host carry a path of its own, so such a host gives an empty URL.
    if (trimmed.IsEmpty() || trimmed.Find(u"/") >= 0)
        return MString();
    const MString url = MString(u"http://") + trimmed + path;
    // The whole URL is parsed, so a bad host character or port also gives an empty result.
    return http::ParseUrl(url).valid ? url : MString();
}

} // namespace

HttpUpdate::HttpUpdate(int ownBuild) : ownBuild_(ownBuild) { SetTimeout(kTimeoutSeconds); }

HttpUpdate::~HttpUpdate()
{
    // Done here as well as in the base destructor, so the worker stops before this class's fields
    // are destroyed.
    Abort();
    Disconnect();
}

bool ParseUpdateEntry(const MString &text, const MString &key, MString &build, MString &extra)
{
    if (key.IsEmpty())
        return false;
    // Only the first occurrence counts. The ';' keeps "Xa;" from matching key "X", but a key at
    // the end of a longer name, as in "AX;", still matches.
    const MString opening = key + u";";
    const int at = text.Find(opening);
    if (at < 0)
        return false;
    build = text.Between(at, true, opening, u";");
    extra = text.Between(at, true, opening + build + u";", u";");
    return true;
}

bool HttpUpdate::Check(MString &build, MString &extra)
{
    try {
        SetLastError(std::string());
        if (url_.IsEmpty()) {
            SetLastError("no update address");
            return false;
        }
        const MString answer = Get(url_);
        // Only the file itself counts, not an error page that happens to mention us.
        const int status = StatusCode();
        if (status != 200) {
            if (status != 0)
                SetLastError("the server answered " + std::to_string(status));
            return false;
        }
        if (answer.Find(u"Error") >= 0) {
            SetLastError("the answer contains \"Error\"");
            return false;
        }
        MString foundBuild, foundExtra;
        if (!ParseUpdateEntry(answer, key_, foundBuild, foundExtra)) {
            SetLastError("no entry for " + key_.ToUtf8());
            return false;
        }
        lastBuild_ = foundBuild;
        lastExtra_ = foundExtra;
        build = foundBuild;
        extra = foundExtra;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool HttpUpdate::IsNewer(const MString &build) const
{
    // The leading number of the text; one that does not fit, or none at all, announces nothing.
    const MString text = build.Trim();
    uint32_t digits = 0;
    // Digits are counted before converting, so at most nine reach ToInt64 and the value stays
    // below one billion: "1234 beta" compares 1234 with our build, while "beta" or a ten-digit
    // number gives false.
    while (digits < text.Length() && text[digits] >= u'0' && text[digits] <= u'9')
        ++digits;
    if (digits == 0 || digits > 9)
        return false;
    return text.Mid(0, static_cast<int>(digits)).ToInt64() > ownBuild_;
}

MString HttpUpdate::UpdateFileUrl(const MString &host) { return UrlOnHost(host, kUpdateFilePath); }

MString HttpUpdate::DownloadPageUrl(const MString &host) { return UrlOnHost(host, kDownloadPagePath); }
