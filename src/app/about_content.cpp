/*
 * Builds the about page as an ordered list of items. Small helpers fill in an AboutItem for a
 * text, a pinned position, a picture or a table row, and Items strings them together. The first
 * four items are fixed in place. Everything pushed after them forms the scrolling column in the
 * order pushed.
 */
#include "app/about_content.h"

namespace about {

namespace {

// Colour 0 and not bold unless given; the item stays in the scrolling column until Fixed pins it.
AboutItem Text(const MString &text, int size, int colour = 0, bool bold = false)
{
    AboutItem item;
    item.text = text;
    item.fontSize = size;
    item.colour = colour;
    item.bold = bold;
    return item;
}

// Takes the item by value and returns the pinned copy, so it can wrap a Text call directly.
AboutItem Fixed(AboutItem item, int x, int y, AboutItem::Align align)
{
    item.fixed = true;
    item.x = x;
    item.y = y;
    item.align = align;
    return item;
}

AboutItem Picture(const MString &file)
{
    AboutItem item;
    item.kind = AboutItem::Kind::Picture;
    item.text = file;
    return item;
}

// Rows use a slightly smaller font than body text, 13 against 14.
AboutItem Row(const MString &label, const MString &value)
{
    AboutItem item;
    item.kind = AboutItem::Kind::TableRow;
    item.text = label;
    item.value = value;
    item.fontSize = 13;
    return item;
}

} // namespace

std::vector<AboutItem> Items(int width, int height, const MString &versionText,
                             const std::function<MString(const MString &)> &translate)
{
    // Without a translator, each text is used as written.
    const auto tr = [&translate](const char16_t *text) { return translate ? translate(text) : MString(text); };
    // Half the paint box. For 800 x 600, c is 400 and h is 300, so the version stands
    // right-aligned at x 790 and the watermark is centred at (400, 180). Because 2 * c stands in
    // for the width, an odd width of 801 also gives x 790.
    const int c = width / 2, h = height / 2;
    std::vector<AboutItem> items;
    items.push_back(Fixed(Text(tr(u"Пауза - левая кнопка мыши"), 10, kSilver), 10, 10, AboutItem::Align::Left));
    items.push_back(Fixed(Text(versionText, 10, kGreen), 2 * c - 10, 10, AboutItem::Align::Right));
    // The watermark word and the version text do not go through tr, so they read the same in every
    // language.
    items.push_back(Fixed(Text(u"Corvanta", 120, kWatermark), c, h - 120, AboutItem::Align::Centre));
    AboutItem logo = Picture(kLogoPicture);
    logo.fixed = true;
    // Only x is set; atBottom puts the logo on the bottom edge instead of at y.
    logo.atBottom = true;
    logo.x = c;
    items.push_back(logo);

    items.push_back(Text(tr(u"О программе Corvanta"), 16, kRed, true));
    items.push_back(Text(tr(u"Программа Corvanta входит в аппаратно-программный комплекс для записи и анализа "
                            u"электрокардиограмм и работает с USB приставкой Vitrel. Кроме записи, она позволяет "
                            u"просматривать и анализировать сделанные ранее записи. Первые строки её кода написаны "
                            u"в 2009 году."),
                         14));
    items.push_back(Text(versionText, 14, 0, true));
    items.push_back(Text(tr(u"USB приставка"), 16, kRed, true));
    items.push_back(Text(tr(u"Приставка содержит усилители биопотенциалов и микропроцессор, который оцифровывает "
                            u"отведения и передаёт их компьютеру по USB 2.0. Усилители гальванически развязаны с "
                            u"компьютером, поэтому запись безопасна для пациента."),
                         14));
    items.push_back(Picture(kDevicePicture));
    items.push_back(Text(tr(u"Технические характеристики приставки"), 14, 0, true));
    // Labels and units are translated; the plain lead names and numbers are not.
    items.push_back(Row(tr(u"Регистрируемые отведения"), u"I, II, III, aVR, aVL, aVF"));
    items.push_back(Row(tr(u"Количество аппаратных каналов"), u"2"));
    items.push_back(Row(tr(u"Частота дискретизации (для каждого канала)"), tr(u"3 кГц")));
    items.push_back(Row(tr(u"Разрядность АЦП"), tr(u"10 бит")));
    items.push_back(Row(tr(u"Динамический диапазон"), tr(u"-2 мВ ... +2 мВ")));
    items.push_back(Row(tr(u"Потребляемая мощность"), tr(u"не более 500 мВт")));
    items.push_back(Text(tr(u"Подробности о приставке и новые версии программы — на сайте производителя."), 14));
    items.push_back(Text(tr(u"Благодарности"), 16, kRed, true));
    items.push_back(Text(tr(u"Искренне благодарим:"), 14, 0, true));
    items.push_back(Text(tr(u"врачей и ветеринаров, которые проверяли программу на своих пациентах, и всех, кто "
                            u"присылал нам замечания и записи."),
                         14));
    items.push_back(Text(tr(u"А также, за наличие ценной информации, ресурсы:"), 14, 0, true));
    // The source titles stay untranslated.
    for (const char16_t *source :
         {u"Task Force of the ESC and NASPE. Heart rate variability: standards of measurement, physiological "
          u"interpretation and clinical use. Circulation, 1996",
          u"PhysioNet (physionet.org) and its databases: MIT-BIH Arrhythmia Database, Lobachevsky University "
          u"Electrocardiography Database (LUDB)",
          u"European Data Format (EDF, edfplus.info) and the EDFlib library"})
        items.push_back(Text(source, 13));
    items.push_back(Text(tr(u"Разработка: команда Corvanta"), 14, 0, true));
    return items;
}

} // namespace about
