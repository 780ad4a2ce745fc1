/*
 * Keeps an exception's description both as a QString and as UTF-8 bytes, so that what() can return
 * a plain pointer, and turns a std::exception into a description or a readable type name.
 */
#include "base/QuellixError.h"

#include <cxxabi.h>
#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace quellix {

// m_utf8 is made from the member, not from the moved-from parameter, which works because
// m_description is declared first in the class.
QuellixError::QuellixError(QString description)
    : m_description(std::move(description)), m_utf8(m_description.toUtf8())
{
}

const char *QuellixError::what() const noexcept
{
    // The pointer stays valid only as long as this exception object lives.
    return m_utf8.constData();
}

QString describeException(const std::exception &e)
{
    if (auto *ours = dynamic_cast<const QuellixError *>(&e))
        return ours->description();
    return QString::fromUtf8(e.what());
}

QString exceptionTypeName(const std::exception &e)
{
    const char *mangled = typeid(e).name();
    int status = 0;
    // __cxa_demangle allocates with malloc, so the result must go back through free. If it fails,
    // the mangled name is returned instead.
    std::unique_ptr<char, void (*)(void *)> demangled(
        abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
}

} // namespace quellix
