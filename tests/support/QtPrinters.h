#pragma once

// Readable gtest output for Qt values (gtest prints unknown types as raw bytes).

#include <QByteArray>
#include <QMargins>
#include <QRect>
#include <QString>
#include <QStringList>
#include <optional>
#include <ostream>

inline void PrintTo(const QString &value, std::ostream *os)
{
    *os << '"' << value.toStdString() << '"';
}

inline void PrintTo(const QByteArray &value, std::ostream *os)
{
    *os << '"' << value.toStdString() << '"';
}

inline void PrintTo(const QStringList &value, std::ostream *os)
{
    *os << '[';
    for (qsizetype i = 0; i < value.size(); ++i)
        *os << (i ? ", \"" : "\"") << value.at(i).toStdString() << '"';
    *os << ']';
}

// "x,y wxh", for failure messages and values.
inline std::ostream &operator<<(std::ostream &os, const QRect &value)
{
    return os << value.x() << ',' << value.y() << ' ' << value.width() << 'x' << value.height();
}

inline void PrintTo(const QRect &value, std::ostream *os)
{
    *os << value;
}

// "left,top,right,bottom".
inline void PrintTo(const QMargins &value, std::ostream *os)
{
    *os << value.left() << ',' << value.top() << ',' << value.right() << ',' << value.bottom();
}
