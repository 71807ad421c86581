// Any bytes through the RTF reader into a document: it must return, whatever the input.
#include "rtf/rtfreader.h"

#include <QGuiApplication>
#include <QTextDocument>

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QGuiApplication *app = [] {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "fuzz_rtf";
        static char *argv[] = {name, nullptr};
        return new QGuiApplication(argc, argv); // lives for the whole run
    }();
    (void)app;
    QTextDocument document;
    RtfReader::Read(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)), document);
    (void)document.toPlainText();
    return 0;
}
