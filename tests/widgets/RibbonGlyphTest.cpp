// The ribbon's window-state button shows its glyphs drawn, not as the empty
// box of a character no installed font has: the restore glyph U+29C9 of a
// maximised window comes from a symbol font the set-up installs (the CJK
// font has none of these), the others from the CJK font.

#include "widgets/QRibbon.h"

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// The text drawn in the font, black on white.
QImage drawn(const QFont &font, const QString &text)
{
    QImage img(64, 48, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(img.rect(), Qt::AlignCenter, text);
    return img;
}

} // namespace

TEST(RibbonGlyph, WindowStateGlyphsAreDrawnWithTheButtonsFont)
{
    QRibbon ribbon;
    const QFont font = ribbon.form()->pushButtonFullScreen->font();
    // A code point no font has: what a missing glyph looks like here.
    const QImage missing = drawn(font, QString(QChar(0x0378)));
    const QImage blank = drawn(font, QString());
    for (uint ucs : {0x29C9u, 0x2610u, 0x25ACu}) {
        SCOPED_TRACE(testing::Message() << std::hex << "U+" << ucs);
        const QImage glyph = drawn(font, QString::fromUcs4(&ucs, 1));
        EXPECT_TRUE(glyph != blank) << "nothing drawn";
        EXPECT_TRUE(glyph != missing) << "drawn as a missing glyph: no installed font has it (scripts/deps.sh installs one)";
    }
}
