/*
 * Builds the status bar sentence for a graph from its summary counts, with the numbers formatted
 * for the locale.
 */
#include "GraphStatus.h"

#include <QCoreApplication>
#include <QLocale>

QString describeGraph(const MapSummary &summary, ColourBy colourBy) {
  const QLocale locale;
  const QString scale = colourBy == ColourBy::Logarithm
                            ? QCoreApplication::translate("MainWindow", "colour by logarithm of count")
                            : QCoreApplication::translate("MainWindow", "colour by count");
  // Only "no points" when no distinct triple was counted; otherwise counts such as 1234567 get the
  // locale's group separators.
  if (summary.distinct == 0) return QCoreApplication::translate("MainWindow", "no points");
  return QCoreApplication::translate("MainWindow", "%1 triples counted, %2 points (distinct triples), highest count %3, %4")
      .arg(locale.toString(summary.triples), locale.toString(summary.distinct), locale.toString(summary.maxCount),
           scale);
}
