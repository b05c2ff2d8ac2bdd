#pragma once

#include <QString>

namespace teochew {

// The error box's text: the message, with a full stop added when it is not empty and its last
// character sorts after "." (so "…!" or "…)" stay as they are, while a letter, a digit or a
// Chinese character gets one).
QString WithFullStop(const QString& message);

// The application's title as it is derived from the executable: the file name without its
// folder, cut at its first ".", the first character as it is and every other one in small
// letters ("DICT.EXE" gives "Dict", "teochew" stays "teochew").
QString ApplicationTitle(const QString& executablePath);

// The host of a site address "http://host", in capitals.
QString SiteHostInCapitals(const QString& siteUrl);

// What Label1 says: "网址:" + the host in capitals + " BY:" + the credit + one blank.
QString CreditLine(const QString& siteUrl, const QString& makerCredit);

}  // namespace teochew
