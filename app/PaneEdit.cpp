#include "PaneEdit.h"

#include <QMimeData>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>

namespace teochew {

namespace {

// The characters the document would turn into paragraph breaks, and what shows in their place:
// a U+2029 reads as the line break it is, the other two as the replacement character.
bool NeedsStandIn(QChar c) {
  return c == QChar::ParagraphSeparator || c.unicode() == 0xfdd0 || c.unicode() == 0xfdd1;
}
QChar StandInFor(QChar c) {
  return c == QChar::ParagraphSeparator ? QChar(QChar::LineSeparator)
                                        : QChar(QChar::ReplacementCharacter);
}

}  // namespace

void InsertPaneText(QTextCursor& cursor, const QString& text) {
  QTextCharFormat plain = cursor.charFormat();
  plain.clearProperty(kStandsForProperty);
  qsizetype from = 0;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    if (i < text.size() && !NeedsStandIn(text[i])) continue;
    if (i > from) cursor.insertText(text.mid(from, i - from), plain);
    if (i < text.size()) {
      QTextCharFormat standIn = plain;
      standIn.setProperty(kStandsForProperty, QString(text[i]));
      cursor.insertText(QString(StandInFor(text[i])), standIn);
    }
    from = i + 1;
  }
  // What is typed next is plain text, whatever was inserted last.
  cursor.setCharFormat(plain);
}

QString PaneText(const QTextDocument& document, const QString& paragraphBreak, int start,
                 int end) {
  const int last = document.characterCount() - 1;  // the final paragraph's end is not text
  if (end < 0 || end > last) end = last;
  start = std::clamp(start, 0, end);
  QString out;
  for (QTextBlock block = document.findBlock(start); block.isValid() && block.position() <= end;
       block = block.next()) {
    if (block.position() - 1 >= start) out += paragraphBreak;
    for (QTextBlock::iterator it = block.begin(); !it.atEnd(); ++it) {
      const QTextFragment fragment = it.fragment();
      const int from = std::max(fragment.position(), start);
      const int to = std::min(fragment.position() + fragment.length(), end);
      if (from >= to) continue;
      QString piece = fragment.text().mid(from - fragment.position(), to - from);
      const QString original = fragment.charFormat().stringProperty(kStandsForProperty);
      if (original.size() == 1) {
        // A typed character may have taken on the format; only the stand-in is replaced.
        const QChar standIn = StandInFor(original[0]);
        for (QChar& c : piece)
          if (c == standIn) c = original[0];
      }
      out += piece;
    }
  }
  return out;
}

void SetPaneText(QPlainTextEdit& pane, const QString& text) {
  if (std::none_of(text.begin(), text.end(), NeedsStandIn)) {
    pane.setPlainText(text);
    return;
  }
  // One change with no undo history, as setPlainText makes it.
  QTextDocument& document = *pane.document();
  const bool undo = document.isUndoRedoEnabled();
  document.setUndoRedoEnabled(false);
  QTextCursor cursor(&document);
  cursor.beginEditBlock();
  cursor.select(QTextCursor::Document);
  cursor.removeSelectedText();
  cursor.setCharFormat(QTextCharFormat());
  InsertPaneText(cursor, text);
  cursor.endEditBlock();
  document.setUndoRedoEnabled(undo);
  pane.moveCursor(QTextCursor::Start);
}

PaneEdit::PaneEdit(QWidget* parent) : QPlainTextEdit(parent) {
  // A character typed after a stand-in must not take on its format.
  connect(this, &QPlainTextEdit::cursorPositionChanged, this, [this] {
    QTextCharFormat format = currentCharFormat();
    if (!format.hasProperty(kStandsForProperty)) return;
    format.clearProperty(kStandsForProperty);
    setCurrentCharFormat(format);
  });
}

void PaneEdit::insertFromMimeData(const QMimeData* source) {
  if (isReadOnly() || source == nullptr || !source->hasText()) {
    QPlainTextEdit::insertFromMimeData(source);
    return;
  }
  QTextCursor cursor = textCursor();
  cursor.beginEditBlock();
  InsertPaneText(cursor, source->text());
  cursor.endEditBlock();
  setTextCursor(cursor);
  ensureCursorVisible();
}

QMimeData* PaneEdit::createMimeDataFromSelection() const {
  const QTextCursor cursor = textCursor();
  auto* data = new QMimeData;
  data->setText(PaneText(*document(), QStringLiteral("\n"), cursor.selectionStart(),
                         cursor.selectionEnd()));
  return data;
}

}  // namespace teochew
