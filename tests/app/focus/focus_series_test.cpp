/*
 * Checks how a series of measured shots is turned into text, a best shot, CSV and the labels of
 * the three history boxes. The shots are built by hand with fixed times, ids and figures, so no
 * picture is measured and each expected string can be written out in full. Two rules run through
 * the cases: a higher contrast is better but a smaller star radius is, and a shot without stars
 * has no radius to show, rank or plot.
 */
#include "focus/focus_series.h"
#include "focus/history_figures.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace sharpline;

namespace {

// The order of the members is contrast, half-flux radius and number of stars; an empty radius
// stands for a shot in which no stars were found.
FocusFigures contrast(double value) {
    return {value, std::nullopt, 0};
}
FocusFigures stars(std::optional<double> radius, int count) {
    // The contrast is a fixed filler, since the rows that use this helper look at the stars only.
    return {500, radius, count};
}

FocusShot shot(int id, int number, const FocusFigures& figures, QString file = "focus.jpg") {
    FocusShot s;
    // The number doubles as the seconds, which gives each shot its own time in the CSV and limits
    // numbers to 59. The 250 ms show that milliseconds are written too.
    s.time = QDateTime(QDate(2026, 12, 15), QTime(11, 30, number, 250), Qt::UTC);
    s.id = id;
    s.number = number;
    s.fileName = std::move(file);
    s.figures = figures;
    return s;
}

}  // namespace

class FocusSeriesTest : public QObject {
    Q_OBJECT
  private slots:
    void statusTextShowsFigureAndChange_data();
    void statusTextShowsFigureAndChange();
    void bestShotFollowsTheFiguresDirection();
    void csvHoldsOneQuotedLinePerShot();
    void savingReplacesWholeOrFailsCleanly();
    void historyLabelsHighlightTheBestOfThree_data();
    void historyLabelsHighlightTheBestOfThree();
};

void FocusSeriesTest::statusTextShowsFigureAndChange_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<FocusFigures>("current");
    QTest::addColumn<std::optional<FocusFigures>>("previous");
    QTest::addColumn<QString>("text");
    const int c = int(FigureKind::Contrast);
    const int s = int(FigureKind::StarHfr);
    // Figures keep three significant digits: 812.4 becomes 812, 12.34 becomes 12.3 and 5 becomes
    // 5.00.
    QTest::newRow("first shot") << c << contrast(812.4) << std::optional<FocusFigures>()
                                << "Contrast 812";
    // The change is relative to the previous shot and rounded to whole percent: (812 - 766) / 766
    // is 6.005 %.
    QTest::newRow("sharper") << c << contrast(812) << std::optional(contrast(766))
                             << "Contrast 812 (+6 %)";
    QTest::newRow("softer") << c << contrast(735) << std::optional(contrast(766))
                            << "Contrast 735 (-4 %)";
    QTest::newRow("unchanged") << c << contrast(12.34) << std::optional(contrast(12.34))
                               << "Contrast 12.3 (+0 %)";
    QTest::newRow("small figure") << c << contrast(3.14159) << std::optional<FocusFigures>()
                                  << "Contrast 3.14";
    // A previous figure of 0 cannot serve as a divisor, so the change is left out altogether.
    QTest::newRow("black before") << c << contrast(5) << std::optional(contrast(0))
                                  << "Contrast 5.00";
    // The sign follows the number and not the sharpness: a radius growing from 2.0 to 2.414 shows
    // +21 % although the picture got softer.
    QTest::newRow("stars") << s << stars(2.414, 37) << std::optional(stars(2.0, 30))
                           << "Star HFR 2.41 px, 37 stars (+21 %)";
    QTest::newRow("one star") << s << stars(1.5, 1) << std::optional<FocusFigures>()
                              << "Star HFR 1.50 px, 1 star";
    QTest::newRow("no stars now") << s << stars(std::nullopt, 0) << std::optional(stars(2.0, 3))
                                  << "Star HFR: no stars";
    // Without a previous radius there is nothing to compare, so the text looks like that of a
    // first shot.
    QTest::newRow("no stars before") << s << stars(3.0, 4) << std::optional(stars(std::nullopt, 0))
                                     << "Star HFR 3.00 px, 4 stars";
}

void FocusSeriesTest::statusTextShowsFigureAndChange() {
    QFETCH(int, kind);
    QFETCH(FocusFigures, current);
    QFETCH(std::optional<FocusFigures>, previous);
    QFETCH(QString, text);
    // The previous figures go in as a pointer, null for the first shot of a series.
    QCOMPARE(statusText(FigureKind(kind), current, previous ? &*previous : nullptr), text);
}

void FocusSeriesTest::bestShotFollowsTheFiguresDirection() {
    FocusSeries series;
    QVERIFY(series.best(FigureKind::Contrast) == nullptr);
    series.add(shot(1, 1, {300, 2.5, 9}));
    series.add(shot(2, 2, {450, std::nullopt, 0}));
    series.add(shot(3, 3, {420, 1.8, 12}));
    series.add(shot(4, 4, {450, 1.8, 11}));
    QCOMPARE(series.best(FigureKind::Contrast)->number, 2);  // the first of equals
    // Shot 2 has no radius and is passed over; shots 3 and 4 tie at 1.8, and the earlier one wins.
    QCOMPARE(series.best(FigureKind::StarHfr)->number, 3);
    QCOMPARE(series.points(FigureKind::StarHfr).size(), std::size_t(3));  // no-stars shot left out
    QVERIFY(!series.fit(FigureKind::Contrast).has_value());
    series.clear();
    QVERIFY(series.best(FigureKind::StarHfr) == nullptr);
    QVERIFY(series.shots().empty());
}

void FocusSeriesTest::csvHoldsOneQuotedLinePerShot() {
    FocusSeries series;
    series.add(shot(7, 1, {812.5, 2.25, 14}));
    // The comma and the quotes force this name into quotes with its inner quotes doubled, while
    // the plain name of the first shot stays bare.
    series.add(shot(8, 2, {640.125, std::nullopt, 0}, QStringLiteral("a,b \"c\".jpg")));
    QCOMPARE(series.csv(FigureKind::Contrast),
             QStringLiteral("time,shot,file,Contrast,stars\n"
                            "2026-12-15T11:30:01.250Z,1,focus.jpg,812.5,14\n"
                            "2026-12-15T11:30:02.250Z,2,\"a,b \"\"c\"\".jpg\",640.125,0\n"));
    // Only the figure column changes with the kind. The missing radius leaves an empty field, so
    // the number of columns stays the same, and the star count is written for either kind.
    QCOMPARE(series.csv(FigureKind::StarHfr),
             QStringLiteral("time,shot,file,Star HFR,stars\n"
                            "2026-12-15T11:30:01.250Z,1,focus.jpg,2.25,14\n"
                            "2026-12-15T11:30:02.250Z,2,\"a,b \"\"c\"\".jpg\",,0\n"));
}

void FocusSeriesTest::savingReplacesWholeOrFailsCleanly() {
    QTemporaryDir dir;
    FocusSeries series;
    series.add(shot(1, 1, contrast(10)));
    const QString path = dir.filePath(QStringLiteral("series.csv"));
    QFile old(path);
    QVERIFY(old.open(QIODevice::WriteOnly));
    // If the save wrote over the old bytes without cutting the file, a tail of x would remain and
    // the comparison below would fail.
    old.write(QByteArray(4000, 'x'));  // longer than the new contents
    old.close();
    QString error;
    QVERIFY(series.saveCsv(path, FigureKind::Contrast, &error));
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(QString::fromUtf8(saved.readAll()), series.csv(FigureKind::Contrast));

    const QString missing = dir.filePath(QStringLiteral("no/such/folder/series.csv"));
    // The folder does not exist: the save has to report failure with a message and leave no file
    // behind.
    QVERIFY(!series.saveCsv(missing, FigureKind::Contrast, &error));
    QVERIFY(!error.isEmpty());
    QVERIFY(!QFile::exists(missing));
}

void FocusSeriesTest::historyLabelsHighlightTheBestOfThree_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QList<int>>("boxIds");  // shot id per box, 0 empty
    QTest::addColumn<int>("lastFinished");
    QTest::addColumn<QStringList>("texts");
    // This is the index of the box, from 0 to 2, and not the shot's number; -1 means that no box
    // is highlighted.
    QTest::addColumn<int>("best");
    const int c = int(FigureKind::Contrast);
    const int s = int(FigureKind::StarHfr);
    // Series: id 11 #1 (300, 2.5 px), id 12 #2 (450, no stars), id 13 #3 (420, 1.8 px).
    QTest::newRow("three, highest contrast")
        << c << QList<int>{11, 12, 13} << 13
        << QStringList{"#1 Contrast 300", "#2 Contrast 450", "#3 Contrast 420"} << 1;
    QTest::newRow("three, smallest radius, no stars never best")
        << s << QList<int>{11, 12, 13} << 13
        << QStringList{"#1 Star HFR 2.50 px, 9 stars", "#2 Star HFR: no stars",
                       "#3 Star HFR 1.80 px, 12 stars"}
        << 2;
    QTest::newRow("one alone is not highlighted")
        << c << QList<int>{13, 0, 0} << 13 << QStringList{"#3 Contrast 420", "", ""} << -1;
    // Neither 14 nor 5 is in the series, and the last finished id tells them apart: 14 is above 13
    // and so still pending, 5 is below it and so was cleared. That leaves one box with a figure,
    // too few for a highlight.
    QTest::newRow("still measuring, and cleared before")
        << c << QList<int>{14, 5, 12} << 13 << QStringList{"...", "", "#2 Contrast 450"} << -1;
}

void FocusSeriesTest::historyLabelsHighlightTheBestOfThree() {
    QFETCH(int, kind);
    QFETCH(QList<int>, boxIds);
    QFETCH(int, lastFinished);
    QFETCH(QStringList, texts);
    QFETCH(int, best);
    FocusSeries series;
    series.add(shot(11, 1, {300, 2.5, 9}));
    series.add(shot(12, 2, {450, std::nullopt, 0}));
    series.add(shot(13, 3, {420, 1.8, 12}));
    HistoryFigures history;
    // Each box is given a shot id only; the figures are looked up in the series when the labels
    // are made.
    for (int box = 0; box < 3; ++box) {
        history.place(box, boxIds[box]);
    }
    const HistoryFigures::Labels labels = history.labels(series, FigureKind(kind), lastFinished);
    for (int box = 0; box < 3; ++box) {
        QCOMPARE(labels.texts[std::size_t(box)], texts[box]);
    }
    QCOMPARE(labels.best, best);
}

QTEST_GUILESS_MAIN(FocusSeriesTest)
#include "focus_series_test.moc"
