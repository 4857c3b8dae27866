/*
 * Turns colour values into Qt colours and builds fonts from face names. A face the system lacks is
 * swapped for the first installed family from a list of its role, and the answer is cached per
 * face name.
 */
#include "Gdi.h"

#include <QFontDatabase>
#include <QHash>
#include <QStringList>

QColor ColorOf(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

BOOL CFont::CreatePointFont(int nPointSize, const std::string& faceName) {
  // The size comes in tenths of a point, so 90 becomes 9.0 points.
  m_font = MakeFont(QString::fromStdString(faceName), nPointSize / 10.0);
  m_bCreated = true;
  return TRUE;
}

namespace {

// Families of the same role, the closest in metrics first: a dialog laid out
// in dialog units keeps its proportions when the base units match.
QStringList Candidates(const QString& face) {
  static const QStringList cjk = {"SimSun", "NSimSun", "WenQuanYi Zen Hei Sharp", "Noto Sans CJK SC",
                                  "Noto Serif CJK SC", "WenQuanYi Zen Hei", "WenQuanYi Micro Hei", "AR PL UMing CN",
                                  "Droid Sans Fallback"};
  static const QStringList dialog = {"Microsoft Sans Serif", "DejaVu Sans Condensed", "Liberation Sans", "Arimo",
                                     "DejaVu Sans", "Noto Sans", "FreeSans"};
  static const QStringList arial = {"Liberation Sans", "Arimo", "DejaVu Sans", "Noto Sans", "FreeSans"};
  static const QStringList fixed = {"DejaVu Sans Mono", "Liberation Mono", "Cousine", "Noto Sans Mono", "FreeMono"};
  // Names are matched trimmed and in lower case; an unknown face gets an empty list, so
  // ResolveFontFamily keeps its name.
  const QString f = face.trimmed().toLower();
  if (f == QStringLiteral("宋体") || f == "simsun" || f == QStringLiteral("新宋体") || f == "nsimsun") return cjk;
  if (f == "ms sans serif" || f == "ms shell dlg" || f == "ms shell dlg 2" || f == "tahoma") return dialog;
  if (f == "arial") return arial;
  if (f == "courier new" || f == "courier" || f == "consolas" || f == "lucida console" || f == "fixedsys") return fixed;
  return {};
}

}  // namespace

QString ResolveFontFamily(const QString& face) {
  static QHash<QString, QString> resolved;  // user-interface thread only
  // The cache key is the face exactly as given, so differently spelt names are resolved and stored
  // apart.
  if (auto it = resolved.constFind(face); it != resolved.constEnd()) return *it;
  const QStringList installed = QFontDatabase::families();
  QString family = face;  // fontconfig's own choice when nothing fits
  // The match is case-insensitive, so an installed family keeps the caller's spelling rather than
  // the database's.
  if (!installed.contains(face, Qt::CaseInsensitive)) {
    for (const QString& c : Candidates(face)) {
      if (installed.contains(c, Qt::CaseInsensitive)) {
        family = c;
        break;
      }
    }
  }
  // Unresolved names are cached as well, so the font database is asked at most once per face.
  resolved.insert(face, family);
  return family;
}

QFont MakeFont(const QString& face, double pointSize) {
  QFont font(ResolveFontFamily(face));
  font.setPointSizeF(pointSize);
  return font;
}
