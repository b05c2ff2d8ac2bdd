#include "WindowText.h"

#include <QUrl>

namespace teochew {

QString WithFullStop(const QString& message) {
  if (message.isEmpty()) return message;
  // Compare the last whole character (a surrogate pair counts as one), not the last UTF-16 unit.
  char32_t last = message.back().unicode();
  if (message.size() >= 2 && message.back().isLowSurrogate() &&
      message[message.size() - 2].isHighSurrogate())
    last = QChar::surrogateToUcs4(message[message.size() - 2], message.back());
  return last > U'.' ? message + u'.' : message;
}

QString ApplicationTitle(const QString& executablePath) {
  qsizetype slash = executablePath.lastIndexOf(u'/');
  QString name = executablePath.mid(slash + 1);
  qsizetype dot = name.indexOf(u'.');
  if (dot >= 0) name.truncate(dot);
  if (name.isEmpty()) return name;
  // The first character (perhaps a surrogate pair) stays as it is, the rest in small letters:
  // DICT.EXE gives Dict, teochew stays teochew.
  qsizetype first = name.front().isHighSurrogate() && name.size() >= 2 ? 2 : 1;
  return name.left(first) + name.mid(first).toLower();
}

QString SiteHostInCapitals(const QString& siteUrl) {
  QUrl url(siteUrl);
  QString host = url.host();
  if (host.isEmpty()) {
    // Not a well-formed address: show what follows the scheme rather than nothing.
    host = siteUrl;
    qsizetype scheme = host.indexOf(u"://");
    if (scheme >= 0) host = host.mid(scheme + 3);
  }
  return host.toUpper();
}

QString CreditLine(const QString& siteUrl, const QString& makerCredit) {
  return QStringLiteral("网址:") + SiteHostInCapitals(siteUrl) + QStringLiteral(" BY:") + makerCredit +
         QLatin1Char(' ');
}

}  // namespace teochew
