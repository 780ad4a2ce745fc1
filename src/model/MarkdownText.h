#pragma once

// The two text operations that turn the markdown found in event content into display text.

#include <QString>

namespace quellix {

// Turns dash list lines into bullet lines: at the start of every line, the indentation stays
// and a "-" followed by white space (line breaks included) becomes "• ". A dash directly
// followed by a non-space is left alone; a line holding only a dash joins the next line's
// text behind the bullet.
QString withMarkdownBullets(const QString &text);

// Plain display text: bullets as above, then inline markdown (emphasis, strong emphasis,
// code spans, links, images, autolinks, escapes, entities) reduced to its visible text.
// Block syntax (headings, list markers, quotes, fences) is not interpreted and stays as
// text; white space and line breaks inside are kept, and the whole is trimmed at both ends.
QString plainTextFromMarkdown(const QString &text);

} // namespace quellix
