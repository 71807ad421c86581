/*
 * Builds the text-export dialog's option widgets (rate, separator, what to write, size estimate)
 * into the base dialog's options layout and connects them to TextExportController. Each user edit
 * is passed to the controller first, and then the size label is redrawn from the controller's new
 * estimate. ShowOptions copies the controller's state back into the widgets without re-entering
 * the edit handlers.
 */
#include "forms/text_export_form.h"

#include "forms/qt_text.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>

TExportForm::TExportForm(Application &app, QWidget *parent, TranslatorBinding *translation)
    : TExportDialogBase(parent, "ExportForm", u"Экспорт данных в текст"), controller_(app, *this)
{
    auto *grid = new QGridLayout;
    const auto label = [this](const char *name, const char16_t *caption) {
        auto *l = new QLabel(Q(caption), this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    grid->addWidget(label("SampleFLabel", u"F дискретизации (Гц)"), 0, 0);
    SampleFEdit = new QLineEdit(this);
    SampleFEdit->setObjectName(QStringLiteral("SampleFEdit"));
    // Both edits are held to the controller's kEditLength.
    SampleFEdit->setMaxLength(TextExportController::kEditLength);
    grid->addWidget(SampleFEdit, 0, 1);
    grid->addWidget(label("DelimiterLabel", u"Разделитель значений"), 1, 0);
    DelimiterEdit = new QLineEdit(this);
    DelimiterEdit->setObjectName(QStringLiteral("DelimiterEdit"));
    DelimiterEdit->setMaxLength(TextExportController::kEditLength);
    DelimiterEdit->setToolTip(Q(u"Укажите разделитель чисел. Используйте символ n для разрыва строк."));
    grid->addWidget(DelimiterEdit, 1, 1);
    LeadsDataCB = new QCheckBox(Q(u"Экспорт кардиосигналов"), this);
    LeadsDataCB->setObjectName(QStringLiteral("LeadsDataCB"));
    grid->addWidget(LeadsDataCB, 2, 0, 1, 2);
    HRateCB = new QCheckBox(Q(u"Экспорт ряда кардиоинтервалов и результатов статобработки"), this);
    HRateCB->setObjectName(QStringLiteral("HRateCB"));
    grid->addWidget(HRateCB, 3, 0, 1, 2);
    grid->addWidget(label("FileSizeCaptionLabel", u"Примерный размер файла"), 4, 0);
    FileSizeLabel = new QLabel(this);
    FileSizeLabel->setObjectName(QStringLiteral("FileSizeLabel"));
    grid->addWidget(FileSizeLabel, 4, 1);
    // Stretching the empty third column keeps the labels and edits at their natural width on the
    // left.
    grid->setColumnStretch(2, 1);
    OptionsLayout()->addLayout(grid);

    // textEdited fires only on user typing, not on setText, so ShowOptions setting the delimiter
    // does not feed back into the controller.
    connect(SampleFEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        controller_.RateEditChange(FromQString(text));
        ShowSize();
    });
    connect(DelimiterEdit, &QLineEdit::textEdited, this, [this](const QString &text) {
        controller_.SeparatorEditChange(FromQString(text));
        ShowSize();
    });
    // Unlike textEdited, toggled also fires on setChecked, which is why ShowOptions blocks these
    // boxes' signals.
    connect(LeadsDataCB, &QCheckBox::toggled, this, [this](bool on) {
        controller_.SignalsCheckChange(on);
        ShowSize();
    });
    connect(HRateCB, &QCheckBox::toggled, this, [this](bool on) {
        controller_.IntervalsCheckChange(on);
        ShowSize();
    });
    FinishBuilding(translation, SampleFEdit);
}

void TExportForm::ShowOptions()
{
    DelimiterEdit->setText(ToQString(controller_.SeparatorText()));
    {
        // With both boxes blocked, showing the stored options does not call SignalsCheckChange or
        // IntervalsCheckChange, and it does not run ShowSize once per box.
        const QSignalBlocker quietSignals(LeadsDataCB);
        const QSignalBlocker quietIntervals(HRateCB);
        LeadsDataCB->setChecked(controller_.Options().leadSignals);
        HRateCB->setChecked(controller_.Options().intervals);
    }
    // The size is drawn once, after every option has been shown.
    ShowSize();
}

void TExportForm::ShowSize()
{
    FileSizeLabel->setText(ToQString(controller_.SizeText()));
    // The label turns red when the controller judges the estimated size large, and black
    // otherwise.
    FileSizeLabel->setStyleSheet(controller_.SizeIsLarge() ? QStringLiteral("color: red;")
                                                           : QStringLiteral("color: black;"));
}
