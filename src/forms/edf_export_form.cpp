/*
 * Builds the EDF export dialog on top of the shared export dialog: a rate field and two groups of
 * lead check boxes go into the options area, and every decision is handed to EdfExportController.
 * The constructor fills LeadBoxes by lead index from the controller's box lists and remembers
 * which boxes depend on the record. ShowOptions later enables and ticks those from the controller
 * once a record is shown, and CheckedLeads turns the ticked boxes into the bit mask that the
 * export button passes on.
 */
#include "forms/edf_export_form.h"

#include "forms/qt_text.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

TEdfExportForm::TEdfExportForm(Application &app, QWidget *parent, TranslatorBinding *translation)
    : TExportDialogBase(parent, "EdfExportForm", u"Экспорт в EDF"), controller_(app, *this)
{
    auto *rateRow = new QHBoxLayout;
    auto *rateLabel = new QLabel(Q(u"Частота дискретизации (Гц)"), this);
    rateLabel->setObjectName(QStringLiteral("RateLabel"));
    rateRow->addWidget(rateLabel);
    RateEdit = new QLineEdit(this);
    RateEdit->setObjectName(QStringLiteral("RateEdit"));
    // At most four characters, so a rate above 9999 cannot be typed.
    RateEdit->setMaxLength(4);
    RateEdit->setText(ToQString(controller_.RateText()));
    rateRow->addWidget(RateEdit);
    rateRow->addStretch();
    OptionsLayout()->addLayout(rateRow);

    auto addGroup = [this](const char *name, const char16_t *caption,
                           const std::vector<EdfExportController::ChannelBox> &boxes) {
        auto *group = new QGroupBox(Q(caption), this);
        group->setObjectName(QString::fromLatin1(name));
        auto *row = new QHBoxLayout(group);
        for (const auto &choice : boxes) {
            // A choice whose lead is outside 0..10 gets no box at all, so LeadBoxes is only
            // written within its eleven slots.
            if (choice.lead < 0 || static_cast<size_t>(choice.lead) >= LeadBoxes.size())
                continue;
            auto *box = new QCheckBox(ToQString(choice.name), group);
            box->setObjectName(QStringLiteral("Lead%1CheckBox").arg(choice.lead));
            // Every box starts ticked; ShowOptions later overrides the ones that depend on the
            // record.
            box->setChecked(true);
            row->addWidget(box);
            LeadBoxes[static_cast<size_t>(choice.lead)] = box;
            if (choice.onRecord)
                recordBoxes_.push_back(choice.lead);
        }
        row->addStretch();
        OptionsLayout()->addWidget(group);
    };
    addGroup("LeadsGroupBox", u"Отведения", EdfExportController::LeadBoxes());
    addGroup("InputsGroupBox", u"Дополнительные каналы", EdfExportController::InputBoxes());

    // textEdited fires only for typing, not for setText, so showing the taken rate on focus-out or
    // in Open does not feed back into the controller.
    connect(RateEdit, &QLineEdit::textEdited, this,
            [this](const QString &text) { controller_.RateEditChange(FromQString(text)); });
    // Comes last, once every widget exists, so the translator registers them all and the rate
    // field gets its focus-out filter.
    FinishBuilding(translation, RateEdit);
}

void TEdfExportForm::ShowOptions()
{
    // Only boxes listed in recordBoxes_ are touched, and each was stored in LeadBoxes before being
    // listed, so none is null. A disabled box is also unticked, which keeps it out of
    // CheckedLeads.
    for (int lead : recordBoxes_) {
        QCheckBox *box = LeadBoxes[static_cast<size_t>(lead)];
        const bool enabled = controller_.LeadEnabled(lead);
        box->setEnabled(enabled);
        box->setChecked(enabled);
    }
}

uint32_t TEdfExportForm::CheckedLeads() const
{
    uint32_t mask = 0;
    // Slots without a box are skipped and leave their bit at zero. Example: boxes at indices 0 and
    // 6 ticked give 1 | 64 = 65.
    for (size_t lead = 0; lead < LeadBoxes.size(); ++lead)
        if (LeadBoxes[lead] && LeadBoxes[lead]->isChecked())
            mask |= 1u << lead;
    return mask;
}
