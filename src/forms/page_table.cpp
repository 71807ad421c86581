/*
 * Holds the fixed table of the main window's pages and hands it out as a span or one row at a time
 * by Page value. Four builders only pass the tab's widget on to TMainForm's own page-building
 * members. The about page gets a margin-free layout holding a TAboutPage, and the contacts page is
 * left empty. A compile-time check keeps each row at the index of its Page value, and PageEntryOf
 * relies on that to index the array directly.
 */
#include "forms/page_table.h"

#include "forms/about_page.h"
#include "forms/diagnosis_editor_page.h"
#include "forms/hrv_page.h"
#include "forms/main_form.h"

#include <QVBoxLayout>

#include <array>

namespace {

void BuildConnect(TMainForm &form, QWidget *page) { form.BuildConnectPage(page); }
void BuildGraph(TMainForm &form, QWidget *page) { form.BuildGraphPage(page); }
void BuildAnalyze(TMainForm &form, QWidget *page) { form.BuildAnalyzePage(page); }
void BuildSystem(TMainForm &form, QWidget *page) { form.BuildSystemPage(page); }
void BuildNothing(TMainForm &, QWidget *) {}

void BuildAbout(TMainForm &form, QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(new TAboutPage(form.App(), page));
}

// Row order is tab order, so a new page's row must sit at the index of its Page value or the
// static_assert below stops the build.
constexpr std::array<PageEntry, kPageCount> kPageTable = {{
    {Page::ConnectTS, "ConnectTS", u"Начало работы", TabShown::Always, BuildConnect},
    {Page::GraphTS, "GraphTS", u"Просмотр кардиограммы", TabShown::WithRecord, BuildGraph},
    {Page::AnalyzeTS, "AnalyzeTS", u"Контурный анализ", TabShown::WithRecord, BuildAnalyze},
    {Page::VsrAnalyseTS, "VsrAnalyseTS", u"Анализ ВСР", TabShown::WithAnalysis, BuildVsrPage},
    {Page::CAMatrixTS, "CAMatrixTS", u"Редактор БД диагнозов", TabShown::OnRequest, BuildCAMatrixPage},
    {Page::DSPTS, "DSPTS", u"Система/Фильтр", TabShown::WhenConnected, BuildSystem},
    {Page::AboutUsTS, "AboutUsTS", u"О программе", TabShown::UntilClose, BuildAbout},
    {Page::NorvaleAboutTS, "NorvaleAboutTS", u"Контакты", TabShown::Never, BuildNothing},
}};

// Evaluated at compile time; it returns false at the first row whose Page value differs from its
// position.
constexpr bool InTabOrder()
{
    for (size_t i = 0; i < kPageTable.size(); ++i) {
        if (static_cast<size_t>(kPageTable[i].page) != i)
            return false;
    }
    return true;
}
static_assert(InTabOrder(), "the row of each page sits at its Page value");

} // namespace

std::span<const PageEntry> PageTable()
{
    return kPageTable;
}

const PageEntry &PageEntryOf(Page page)
{
    // Indexing directly is correct for every page in the table because the static_assert above
    // ties each row to its Page value.
    return kPageTable[static_cast<size_t>(page)];
}
