#pragma once
// The contour-analysis page without a window for the commands: the page's graphs laid out on the
// four areas of its picture at the screen's resolution, the strip scrolled to the fragment's whole
// second and the fragment selected, as a user would leave the page before "Распечатать" or
// "Сохранить как картинку".

#include "app/app_paths.h"
#include "app/contour_page_model.h"
#include "forms/contour_print.h"
#include "signal/recordsource.h"

#include <QApplication>
#include <QTextDocument>

#include <cmath>
#include <memory>
#include <string>

// Fonts, printers and text documents need a GUI application; none ever opens a window.
struct CliGuiApplication {
    CliGuiApplication()
    {
        if (QCoreApplication::instance())
            return;
        if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "corvanta-cli";
        static char *argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }
    std::unique_ptr<QApplication> app;
};

struct CliContourPage {
    static constexpr int kScreenDpi = 96;

    // `host` translates the page's and the report's texts (none keeps them Russian); the report's
    // template comes from `helpFolder`, the interface language's.
    explicit CliContourPage(const SignalHost *host = nullptr,
                            const MString &reportFolder = DefaultLanguageDataPaths().HelpFolder)
        : model(host), helpFolder(reportFolder)
    {
    }

    ContourPageModel model;
    ContourGraphs graphs{model};
    QTextDocument report;
    MString helpFolder;
    MString reportWhy; // why the last report could not be made

    // `from` and `to` are seconds of the record's own time. False with `why` when nothing could be
    // analysed there.
    bool Prepare(RecordSource &record, const MString &patientName, bool hasChest, double from, double to,
                 const MString &rules, std::string &why)
    {
        MString rulesWhy;
        if (!model.matrix.Load(rules, &rulesWhy)) {
            why = "cannot read the rule base: " + rulesWhy.ToUtf8();
            return false;
        }
        graphs.look.patientName = patientName;
        model.controller.SetHasChestLead(hasChest);
        model.SetRecord(&record);
        graphs.onReportDue = [this] {
            QString failed;
            if (!FillContourReport(report, model.controller, helpFolder, graphs.ChestLabel(),
                                   model.controller.PrintIndent(), failed))
                reportWhy = MString(reinterpret_cast<const char16_t *>(failed.utf16()), static_cast<size_t>(failed.size()));
        };
        graphs.BuildPageGraphs();
        graphs.LayOut(ContourSheetRects(QSize(kContourPictureWidth, kContourPictureHeight)), {}, kScreenDpi);
        if (!graphs.ScrollTo(static_cast<int>(std::trunc(from)))) {
            why = "nothing to analyse from --from (the recording is shorter than the page's strip?)";
            return false;
        }
        if (!graphs.SelectSeconds(from, to) || !graphs.AnalyseFragment()) {
            why = "no averaged complex could be built from the fragment";
            return false;
        }
        return true;
    }
};
