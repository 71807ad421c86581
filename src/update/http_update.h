#pragma once
// HttpUpdate: asks the update server whether a newer build of the program is published. The
// update file is UTF-8 text holding, anywhere, entries of the form "key;build;extra;".

#include "foundation/mstring.h"
#include "update/mhttp.h"

class HttpUpdate : public MHTTP {
public:
    static constexpr const char16_t *kProductKey = u"Corvanta";
    static constexpr const char16_t *kUpdateFilePath = u"/appupdates.txt";
    static constexpr const char16_t *kDownloadPagePath = u"/ru/usb-kardiograf/programmnoe-obespechenie/";
    static constexpr const char16_t *kUpdateReadyText = u"Доступна новая версия";
    static constexpr const char16_t *kUpdateQuestionText =
        u"Вышла новая версия программы.\nХотите обновить её сейчас?";
    static constexpr int kTimeoutSeconds = 3;

    explicit HttpUpdate(int ownBuild);
    // The connection thread must be gone before any part of the object is.
    ~HttpUpdate() override;

    void SetUrl(const MString &url) { url_ = url; }
    const MString &Url() const { return url_; }
    void SetProductKey(const MString &key) { key_ = key; }
    const MString &ProductKey() const { return key_; }
    int OwnBuild() const { return ownBuild_; }

    // Fetches the update file and reads this product's entry into build and extra. False (and the
    // out-texts untouched) when there is no URL, no answer, an answer other than 200, a text
    // containing "Error", or no entry.
    bool Check(MString &build, MString &extra);
    // Of the last successful check.
    const MString &LastBuild() const { return lastBuild_; }
    const MString &LastExtra() const { return lastExtra_; }

    // True when build starts with a decimal build number (nine digits at most) greater than ours.
    bool IsNewer(const MString &build) const;

    // The update file and the download page on a host given as "name[:port]"; empty when the host
    // is empty or not of that form.
    static MString UpdateFileUrl(const MString &host);
    static MString DownloadPageUrl(const MString &host);

private:
    MString url_;
    MString key_ = kProductKey;
    int ownBuild_;
    MString lastBuild_;
    MString lastExtra_;
};

// Finds key + ";" in text: build is what follows up to the next ";" (or the end), extra what
// follows build + ";" up to the next ";". False when the key is absent.
bool ParseUpdateEntry(const MString &text, const MString &key, MString &build, MString &extra);
