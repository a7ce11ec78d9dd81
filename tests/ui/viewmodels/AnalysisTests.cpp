/*
 * Checks the analysis figures and the two charts that draw them. The fixture puts expenses into an
 * in-memory app, and the view model turns them into a month total, category slices and a six-month
 * series; signal spies then show which of these a change recomputed. The cached series is compared
 * with one computed afresh, so a missed update shows even when no signal was expected. The chart
 * tests need no app: they check the static layout functions by number, then paint an item into an
 * image and sample its pixels.
 */
#include "Views/Analysis/AnalysisViewModel.h"
#include "Views/Charts/BarChart.h"
#include "Views/Charts/RingChart.h"

#include "TestApp.h"

#include "Analysis/AnalysisComputations.h"
#include "Store/ModelContext.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace purslet {
namespace {

// An analysis view model on the harness's app: in-memory store, English, "now" 2025-03-15.
class AnalysisViewModelTest : public ::testing::Test {
  protected:
    // The reset comes first because it builds the store the category goes into, and the view model
    // comes last, so it first reads a store that already holds Food.
    void SetUp() override {
        m_app.reset({{QStringLiteral("language"), QStringLiteral("en")}});
        m_food = m_app
                     .addCategory({{QStringLiteral("name"), QStringLiteral("Food")},
                                   {QStringLiteral("emoji"), QStringLiteral("🍔")},
                                   {QStringLiteral("colorHex"), QStringLiteral("#F97316")},
                                   {QStringLiteral("localizationKey"), QStringLiteral("Food")}})
                     .value(QStringLiteral("id"))
                     .toLongLong();
        m_model = std::make_unique<AnalysisViewModel>();
        m_model->setEnvironment(m_app.environment());
    }
    // The view model goes while the environment it was given still exists, since m_app lives until
    // the fixture itself is destroyed.
    void TearDown() override { m_model.reset(); }

    // Noon keeps an ordinary expense well clear of midnight; tests that probe a month's edge pass
    // hour 0 or 23 instead.
    double day(int year, int month, int dayOfMonth, int hour = 12) const {
        return m_app.localDate(year, month, dayOfMonth, hour);
    }
    // Amounts go in as euros while the view model's figures are read in cents, so add(10.00, ...)
    // counts as 1000. Without the food flag the expense has no category and lands in the
    // uncategorised slice.
    void add(double euros, double date, bool food = false) {
        QVariantMap fields{{QStringLiteral("amount"), euros}, {QStringLiteral("date"), date}};
        if (food)
            fields.insert(QStringLiteral("category"), m_food);
        m_app.addExpense(fields);
    }
    ModelContext& context() { return m_app.container().mainContext(); }
    // Looks the category up in the context on each call and gives null once it has been removed,
    // so callers may dereference the result only before that.
    CategoryRef food() {
        for (const CategoryRef& category : context().categories()) {
            if (category->persistentModelID() == m_food)
                return category;
        }
        return nullptr;
    }
    QString row(int index, AnalysisSliceModel::Role role) {
        return m_model->slices()->data(m_model->slices()->index(index), role).toString();
    }
    // The series as a fresh computation gives it.
    std::vector<std::int64_t> freshSeries() {
        std::vector<std::int64_t> totals;
        // Reads the context directly for the month the view model shows, bypassing its cache; any
        // difference from cachedSeries() means that a change was missed.
        for (const MonthTotal& value : monthlyTotals(context(), Date(m_model->month())))
            totals.push_back(value.totalCents);
        return totals;
    }
    std::vector<std::int64_t> cachedSeries() {
        std::vector<std::int64_t> totals;
        for (const MonthTotal& value : m_model->series())
            totals.push_back(value.totalCents);
        return totals;
    }

    TestApp m_app;
    qint64 m_food = 0;
    std::unique_ptr<AnalysisViewModel> m_model;
};

TEST_F(AnalysisViewModelTest, ShowsTheMonthsTotalSlicesAndSeries) {
    // March holds 10.00 and 5.00, giving 1500 cents. January's 7.00 must stay out of the total and
    // the slices and appear only in the series.
    add(10.00, day(2025, 3, 2), true);
    add(5.00, day(2025, 3, 3));
    add(7.00, day(2025, 1, 20));

    EXPECT_EQ(m_model->totalCents(), 1500);
    EXPECT_EQ(m_model->totalText(), QStringLiteral("15.00 €"));
    ASSERT_EQ(m_model->slices()->rowCount(), 2);
    EXPECT_EQ(row(0, AnalysisSliceModel::NameRole), QStringLiteral("Food"));
    EXPECT_EQ(row(0, AnalysisSliceModel::AmountTextRole), QStringLiteral("10.00 €"));
    // Shares are rounded to whole percents: 1000 of 1500 is 66.7, shown as 67, and 500 of 1500 is
    // 33.3, shown as 33.
    EXPECT_EQ(row(0, AnalysisSliceModel::ShareTextRole), QStringLiteral("67%"));
    EXPECT_EQ(row(1, AnalysisSliceModel::NameRole), QStringLiteral("Uncategorized"));
    EXPECT_EQ(row(1, AnalysisSliceModel::EmojiRole), QStringLiteral("📦"));
    EXPECT_EQ(row(1, AnalysisSliceModel::ShareTextRole), QStringLiteral("33%"));
    // The larger slice comes first, and values and colours use the same order as the rows, so
    // index 1 is the uncategorised slice in both.
    EXPECT_EQ(m_model->sliceValues(), (QList<qreal>{1000, 500}));
    EXPECT_EQ(m_model->sliceColors().at(1).value<QColor>(), QColor(0x94, 0xA3, 0xB8));
    EXPECT_EQ(m_model->monthLabels(), (QStringList{"Oct", "Nov", "Dec", "Jan", "Feb", "Mar"}));
    // The six months end with the shown one, so January is at index 3 and March at index 5; months
    // without expenses keep their place as zero.
    EXPECT_EQ(m_model->monthValues(), (QList<qreal>{0, 0, 0, 700, 0, 1500}));
}

TEST_F(AnalysisViewModelTest, AStoreChangeRecomputesOnlyWhatItReaches) {
    add(1.00, day(2025, 3, 2), true);
    // The spies are attached after the first expense, so what that expense caused is not counted.
    QSignalSpy total(m_model.get(), &AnalysisViewModel::totalChanged);
    QSignalSpy slices(m_model.get(), &AnalysisViewModel::slicesChanged);
    QSignalSpy series(m_model.get(), &AnalysisViewModel::seriesChanged);
    // Holds one change to the store and how many times each of the three signals must fire for it.
    struct Step {
        const char* what;
        std::function<void()> change;
        int total, slices, series;
    };
    // With March 2025 shown, the series runs from 1 October 2024 to 31 March 2025. The dates sit
    // on both sides of each edge: 30 September and midnight on 1 April reach nothing, while
    // midnight on 1 October reaches the series and 23:00 on 31 March reaches all three. The steps
    // build on one another, and the deletion must come last because the rename still needs the
    // category.
    const Step steps[] = {
        {"before the series", [&] { add(2.00, day(2024, 9, 30)); }, 0, 0, 0},
        {"after the shown month", [&] { add(2.00, day(2025, 4, 1, 0)); }, 0, 0, 0},
        {"an earlier month of the series", [&] { add(2.00, day(2024, 10, 1, 0)); }, 0, 0, 1},
        {"the shown month", [&] { add(3.00, day(2025, 3, 31, 23)); }, 1, 1, 1},
        {"a category's name",
         [&] {
             food()->setName("Groceries");
             food()->setLocalizationKey(std::nullopt);
             context().save();
         },
         0, 1, 0},
        {"a deleted category",
         [&] {
             context().remove(food());
             context().save();
         },
         0, 1, 0},
    };
    for (const Step& step : steps) {
        // Clearing the spies makes each expected count belong to one step, although the store
        // keeps the changes of the earlier steps.
        total.clear();
        slices.clear();
        series.clear();
        step.change();
        EXPECT_EQ(total.count(), step.total) << step.what;
        EXPECT_EQ(slices.count(), step.slices) << step.what;
        EXPECT_EQ(series.count(), step.series) << step.what;
        // Compared after the silent steps too, so a signal rightly left out cannot hide a series
        // that has gone stale.
        EXPECT_EQ(cachedSeries(), freshSeries()) << step.what;
    }
    // The deleted category's expenses moved into the uncategorised slice.
    ASSERT_EQ(m_model->slices()->rowCount(), 1);
    EXPECT_EQ(row(0, AnalysisSliceModel::NameRole), QStringLiteral("Uncategorized"));
    // March keeps the first 1.00 and the later 3.00, so 400 cents; the three expenses of 2.00 all
    // lie outside the month.
    EXPECT_EQ(m_model->totalCents(), 400);
}

TEST_F(AnalysisViewModelTest, AGrowingSliceChangesItsRowInPlace) {
    add(1.00, day(2025, 3, 2), true);
    add(2.00, day(2025, 3, 3));
    // A reset makes a view rebuild all its rows, while dataChanged lets it keep them, so the two
    // spies tell an update in place from a rebuild.
    QSignalSpy reset(m_model->slices(), &QAbstractItemModel::modelReset);
    QSignalSpy changed(m_model->slices(), &QAbstractItemModel::dataChanged);
    add(0.50, day(2025, 3, 4)); // uncategorised stays first
    EXPECT_EQ(reset.count(), 0);
    // Uncategorised grows from 200 to 250 against Food's 100, so its share goes from 67% to 71%
    // and Food's from 33% to 29%. Both rows change, with one signal for each.
    EXPECT_EQ(changed.count(), 2);    // its amount, and both shares
    add(5.00, day(2025, 3, 5), true); // Food overtakes: the order changes
    // Food now has 600 against 250, so the rows swap places, which is done by a single reset
    // rather than by changes in place.
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(row(0, AnalysisSliceModel::NameRole), QStringLiteral("Food"));
}

TEST_F(AnalysisViewModelTest, FollowsTheSharedMonthAndTheLanguage) {
    add(4.00, day(2024, 12, 24), true);
    QSignalSpy month(m_model.get(), &AnalysisViewModel::monthChanged);
    // A day inside the month is passed on purpose: both the environment and the view model must
    // hold the first of December at midnight, not the tenth.
    m_model->selectMonth(day(2024, 12, 10));
    EXPECT_EQ(month.count(), 1);
    EXPECT_EQ(m_app.environment()->selectedMonth(), m_app.localDate(2024, 12, 1));
    EXPECT_EQ(m_model->month(), m_app.localDate(2024, 12, 1));
    EXPECT_EQ(m_model->totalCents(), 400);
    EXPECT_EQ(m_model->monthLabels(), (QStringList{"Jul", "Aug", "Sep", "Oct", "Nov", "Dec"}));

    // The other tab moves the month through the environment.
    m_app.environment()->setSelectedMonth(day(2025, 1, 5));
    EXPECT_EQ(m_model->month(), m_app.localDate(2025, 1, 1));
    EXPECT_FALSE(m_model->hasSlices());
    // January itself is empty, but its series runs from August to January, which puts December's
    // 400 at index 4.
    EXPECT_EQ(m_model->monthValues().at(4), 400);

    // Goes back to December before the language changes, because January has no slice whose name
    // could be checked.
    m_app.environment()->setSelectedMonth(day(2024, 12, 1));
    m_app.environment()->language()->select(QStringLiteral("ru"));
    EXPECT_EQ(row(0, AnalysisSliceModel::NameRole), QStringLiteral("Еда"));
    // The language changes the number format as well as the names: the decimal point becomes a
    // comma.
    EXPECT_EQ(m_model->totalText(), QStringLiteral("4,00 €"));
    EXPECT_EQ(m_model->monthLabels().last(), QStringLiteral("дек."));
}

// A hidden tab does no work for what changes meanwhile, and shows all of it once it is seen.
TEST_F(AnalysisViewModelTest, WhileInactiveNothingIsRecomputedUntilItIsSeenAgain) {
    add(4.00, day(2025, 3, 2), true);
    m_model->setActive(false);
    QSignalSpy total(m_model.get(), &AnalysisViewModel::totalChanged);
    QSignalSpy slices(m_model.get(), &AnalysisViewModel::slicesChanged);
    QSignalSpy series(m_model.get(), &AnalysisViewModel::seriesChanged);
    QSignalSpy month(m_model.get(), &AnalysisViewModel::monthChanged);
    // The month, the expenses and the language all change while the tab is hidden, so each kind of
    // change has to be held back and caught up with later.
    m_app.environment()->setSelectedMonth(day(2025, 2, 5));
    add(6.00, day(2025, 2, 10));
    add(1.00, day(2025, 3, 20), true);
    m_app.environment()->language()->select(QStringLiteral("ru"));
    // Counts cannot be negative, so a sum of zero proves that each of the four signals stayed
    // silent.
    EXPECT_EQ(total.count() + slices.count() + series.count() + month.count(), 0);

    m_model->setActive(true);
    EXPECT_EQ(month.count(), 1);
    EXPECT_EQ(m_model->month(), m_app.localDate(2025, 2, 1));
    // The view has moved to February, so the 6.00 counts and the 1.00 added to March does not; the
    // comma shows that the language change was picked up as well.
    EXPECT_EQ(m_model->totalText(), QStringLiteral("6,00 €"));
    EXPECT_EQ(cachedSeries(), freshSeries());
    EXPECT_EQ(m_model->monthValues().last(), 600);

    // Seen again with nothing changed meanwhile: nothing is recomputed.
    total.clear();
    series.clear();
    m_model->setActive(false);
    m_model->setActive(true);
    EXPECT_EQ(total.count() + series.count(), 0);
}

// Hidden, the figures follow in one turn once the changes stop for a moment, so that showing
// the tab later has nothing left to compute.
TEST_F(AnalysisViewModelTest, WhileInactiveTheChangesAreReadOnceTheyStop) {
    add(4.00, day(2025, 3, 2), true);
    m_model->setActive(false);
    QSignalSpy total(m_model.get(), &AnalysisViewModel::totalChanged);
    add(6.00, day(2025, 3, 10));
    add(1.00, day(2025, 3, 20), true);
    // The expenses have been added but nothing has been announced yet; the wait below runs the
    // event loop, which lets the postponed work happen.
    EXPECT_EQ(total.count(), 0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return total.count() > 0; }, 5000));
    // Two expenses give one signal, so the changes were gathered into a single reading: 4.00 +
    // 6.00 + 1.00 makes 11.00.
    EXPECT_EQ(total.count(), 1);
    EXPECT_EQ(m_model->totalText(), QStringLiteral("11.00 €"));
    EXPECT_EQ(cachedSeries(), freshSeries());

    total.clear();
    QSignalSpy series(m_model.get(), &AnalysisViewModel::seriesChanged);
    m_model->setActive(true);
    // Becoming active must find the figures current and announce nothing, which shows that the
    // hidden reading really cleared the pending work.
    EXPECT_EQ(total.count() + series.count(), 0);
}

// ---- The ring ----

constexpr double turn = 2 * std::numbers::pi;

// However the spans are adjusted, they must still add up to one full turn, or the ring would
// overlap itself or stay open.
double spanSum(const std::vector<RingChart::Sector>& sectors) {
    double sum = 0;
    for (const RingChart::Sector& sector : sectors)
        sum += sector.span;
    return sum;
}

// A sector's index is the position in the input list, not among the sectors drawn, so colours
// still match when values are skipped: {0, 3, -2, 1} gives indexes 1 and 3, with 3/4 and 1/4 of
// the turn.
TEST(RingChartLayout, SectorsFollowTheValuesInOrder) {
    struct Case {
        const char* what;
        QList<qreal> values;
        std::vector<int> indexes;
        std::vector<double> shares; // of a full turn
    };
    const Case cases[] = {
        {"two to one", {2, 1}, {0, 1}, {2.0 / 3, 1.0 / 3}},
        {"one value is the full ring", {5}, {0}, {1}},
        {"zero and negative values get no sector", {0, 3, -2, 1}, {1, 3}, {0.75, 0.25}},
        {"nothing positive", {0, -1}, {}, {}},
        {"nothing at all", {}, {}, {}},
    };
    for (const Case& c : cases) {
        // A minimum of 0 switches the widening of small shares off, leaving purely proportional
        // spans.
        const auto sectors = RingChart::layout(c.values, 0);
        // Has to stop the test on a mismatch, because the loop below uses the sector count to
        // index the expected lists.
        ASSERT_EQ(sectors.size(), c.indexes.size()) << c.what;
        double start = 0;
        for (std::size_t k = 0; k < sectors.size(); ++k) {
            EXPECT_EQ(sectors[k].index, c.indexes[k]) << c.what;
            EXPECT_NEAR(sectors[k].start, start, 1e-9) << c.what;
            EXPECT_NEAR(sectors[k].span, c.shares[k] * turn, 1e-9) << c.what;
            start += sectors[k].span;
        }
    }
}

TEST(RingChartLayout, TinySharesGetTheMinimumTakenFromTheOthers) {
    const double minimum = 0.05;
    // In proportion, each 1 of 1502 would get about 0.004 radians, so both are raised to 0.05. The
    // remaining turn less 0.1 is split between 1000 and 500, which keep their ratio of 2 to 1.
    const auto sectors = RingChart::layout({1000, 1, 500, 1}, minimum);
    ASSERT_EQ(sectors.size(), 4u);
    EXPECT_NEAR(sectors[1].span, minimum, 1e-12);
    EXPECT_NEAR(sectors[3].span, minimum, 1e-12);
    EXPECT_NEAR(sectors[0].span / sectors[2].span, 2.0, 1e-9);
    EXPECT_NEAR(spanSum(sectors), turn, 1e-9);

    // When minimums would take more than half the ring, shares stay proportional.
    QList<qreal> many(200, 1.0);
    // The 199 small values would need 199 × 0.05 = 9.95 radians, more than the whole turn of 6.28,
    // so no minimum is applied and each keeps 1 part in 1000199.
    many[0] = 1e6;
    const auto crowded = RingChart::layout(many, minimum);
    EXPECT_NEAR(crowded[1].span, turn / (1e6 + 199), 1e-12);
    EXPECT_NEAR(spanSum(crowded), turn, 1e-9);
}

TEST(RingChartGeometry, SectorOutlinesStayInsideTheRingForAnySpan) {
    const QPointF centre(110, 110);
    const double outer = 109.5;
    const double inner = outer * 0.62;
    // The spans run from far below the gap to almost a full turn, with 3.0 and 3.2 on either side
    // of a half turn. The ring is about 41.6 thick, so a corner of 40 could not fit twice across
    // it and has to be limited.
    for (const double span : {1e-6, 0.001, 0.01, 0.02, 0.03, 0.05, 0.1, 0.5, 1.0, 3.0, 3.2, 6.0}) {
        for (const double corner : {0.0, 4.0, 40.0}) {
            const QPainterPath path = RingChart::sectorPath(centre, outer, inner, 0.3, span, 1.0, corner);
            // An empty path is a valid answer for a span too narrow to draw, and it has no outline
            // to check.
            if (path.isEmpty())
                continue;
            const QRectF bounds = path.boundingRect();
            EXPECT_TRUE(QRectF(0, 0, 220, 220).adjusted(-0.01, -0.01, 0.01, 0.01).contains(bounds)) << span;
            // Nothing inside the hole or in the gaps either side.
            EXPECT_FALSE(path.contains(centre + QPointF(0, -inner * 0.9))) << span;
            // Angles start at the top and run clockwise, hence sine for x and minus cosine for y.
            // The point is 0.02 radians before the start, about 1.8 points away at the middle
            // radius of 88.7.
            const QPointF beforeStart =
                centre + (inner + outer) / 2 * QPointF(std::sin(0.3 - 0.02), -std::cos(0.3 - 0.02));
            EXPECT_FALSE(path.contains(beforeStart)) << span;
        }
    }
    // A share wider than the gap shows; one the gap swallows is left out, never drawn inverted.
    const double visible = RingChart::minimumSpan(outer, inner, 2, 1.5);
    const double middle = (outer + inner) / 2;
    const QPainterPath sliver = RingChart::sectorPath(centre, outer, inner, 0, visible, 1.0, 4);
    // Samples the centre of the sliver, halfway through its span and halfway across the ring,
    // where a span of just the minimum must still be filled.
    EXPECT_TRUE(sliver.contains(centre + middle * QPointF(std::sin(visible / 2), -std::cos(visible / 2))));
    // At the middle radius 0.001 radians is about 0.09 points, far less than the gap, so nothing
    // is left to draw; a negative span is treated the same way.
    EXPECT_TRUE(RingChart::sectorPath(centre, outer, inner, 0, 0.001, 1.0, 4).isEmpty());
    EXPECT_TRUE(RingChart::sectorPath(centre, outer, inner, 0, -0.5, 1.0, 4).isEmpty());
}

// Calls the item's paint() directly, so no window or scene is needed. The size must be set first
// because the drawing depends on it, and the transparent background lets a test tell untouched
// pixels by their alpha.
QImage render(QQuickPaintedItem& item, int width, int height) {
    item.setSize(QSizeF(width, height));
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    item.paint(&painter);
    // Ends painting before the image is handed back, so that no painter is still active on it.
    painter.end();
    return image;
}

// The pixel on the ring's middle circle at a chart angle (0 at the top, clockwise).
QColor ringPixel(const QImage& image, double angle, double radius) {
    const QPointF at = QPointF(image.width() / 2.0, image.height() / 2.0) +
                       radius * QPointF(std::sin(angle), -std::cos(angle));
    return image.pixelColor(at.toPoint());
}

TEST(RingChartPainting, SectorsGapsAndTheHole) {
    RingChart ring;
    // Red takes about the first two thirds of the turn and blue the rest, so turn / 3 and turn *
    // 0.8 fall well inside them. The third value would get only about 0.001 radians and needs the
    // minimum span to be visible.
    ring.setValues({2, 1, 0.0005});
    ring.setColors({QColor(Qt::red), QColor(Qt::blue), QColor(Qt::green)});
    const QImage image = render(ring, 220, 220);
    const double middle = (ring.outerRadius() + ring.innerRadius()) / 2;
    EXPECT_EQ(ringPixel(image, turn / 3, middle), QColor(Qt::red));
    EXPECT_EQ(ringPixel(image, turn * 0.8, middle), QColor(Qt::blue));
    // The gaps are two points wide: their middle pixels stay (almost) clear.
    const auto sectors = RingChart::layout(
        ring.values(), RingChart::minimumSpan(ring.outerRadius(), ring.innerRadius(), 2, 1.5));
    // The layout is repeated here because widening the tiny share moves the start of blue slightly
    // away from two thirds.
    ASSERT_EQ(sectors.size(), 3u);
    EXPECT_LT(ringPixel(image, 0, middle).alpha(), 128) << "the gap at the top";
    EXPECT_LT(ringPixel(image, sectors[1].start, middle).alpha(), 128) << "the gap between red and blue";
    EXPECT_EQ(image.pixelColor(110, 110).alpha(), 0) << "the hole";
    // The tiny share still shows as a sliver just before the top.
    bool greenSeen = false;
    // The ring's radius is at most 110 pixels, so a step of 0.0005 radians moves at most 0.055
    // pixels and cannot jump over the sliver. Pure red, pure blue and clear pixels have no green,
    // so the threshold picks out the third colour alone.
    for (double angle = turn * 0.97; angle < turn; angle += 0.0005)
        greenSeen = greenSeen || ringPixel(image, angle, middle).green() > 200;
    EXPECT_TRUE(greenSeen);

    ring.setValues({7});
    const QImage single = render(ring, 220, 220);
    // Angle 0 was a gap with three values; a lone value has no neighbour to be separated from.
    EXPECT_EQ(ringPixel(single, 0, middle), QColor(Qt::red)) << "one value closes the ring";

    ring.setValues({});
    ring.setTrackColor(QColor(Qt::gray));
    // Without values the track is drawn in place of sectors, so any angle will do for the sample.
    EXPECT_EQ(ringPixel(render(ring, 220, 220), 1.0, middle), QColor(Qt::gray));
}

// ---- The bars ----

TEST(BarChartMarks, RoundNumbersCoveringEveryValue) {
    struct Case {
        QList<qreal> values;
        QList<qreal> marks;
    };
    // Steps are round and the last mark reaches or passes the largest value: 12345 goes by 5000 to
    // 15000, 90 by 25 to 100, and 7 by 2 to 8. A step is at least 1, zero is among the marks when
    // values are negative, and no values or all zeros give the single mark 0. The last case ends
    // at 1e19, beyond a 64-bit integer, so marks have to stay floating point.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0}, {0}},
        {{}, {0}},
        {{0, 15000}, {0, 5000, 10000, 15000}},
        {{0, 12345}, {0, 5000, 10000, 15000}},
        {{10000}, {0, 2500, 5000, 7500, 10000}},
        {{1}, {0, 1}},
        {{3}, {0, 1, 2, 3}},
        {{7}, {0, 2, 4, 6, 8}},
        {{90}, {0, 25, 50, 75, 100}},
        {{-500, 1000}, {-500, 0, 500, 1000}},
        {{9e18}, {0, 2.5e18, 5e18, 7.5e18, 1e19}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BarChart::valueMarks(c.values), c.marks)
            << c.values.size() << " " << (c.values.isEmpty() ? 0 : c.values.last());
}

// The plotted values are cents; the axis is read in euros, as money, at whole-euro steps.
TEST(BarChartMarks, AmountsInCentsAreMarkedInEuros) {
    struct Case {
        QList<qreal> cents;
        QList<qreal> marks;
        QStringList texts;
    };
    // The smallest step is 100 cents, so 50 is marked at 0 and 1 euro rather than at fractions.
    // For 230000 the step is 1000 euros and the top mark 3000.
    const Case cases[] = {
        {{180000, 230000, 95000}, {0, 100000, 200000, 300000}, {"0.00 €", "1000.00 €", "2000.00 €", "3000.00 €"}},
        {{50}, {0, 100}, {"0.00 €", "1.00 €"}},
        {{-500, 1000}, {-500, 0, 500, 1000}, {"-5.00 €", "0.00 €", "5.00 €", "10.00 €"}},
        {{0, 0}, {0}, {"0.00 €"}},
    };
    for (const Case& c : cases) {
        const QList<qreal> marks = BarChart::centMarks(c.cents);
        EXPECT_EQ(marks, c.marks) << c.cents.last();
        QStringList texts;
        for (const qreal mark : marks)
            texts << BarChart::markText(mark);
        EXPECT_EQ(texts, c.texts);
    }
}

TEST(BarChartPainting, BarsStandOnTheZeroLineAtTheirValue) {
    BarChart chart;
    // The largest value, 12345, puts the top mark at 15000, and heights are measured against that
    // mark: the last bar fills 82.3% of the plot and the one before it a third.
    chart.setValues({0, 0, 0, 0, 5000, 12345});
    chart.setLabels({"Oct", "Nov", "Dec", "Jan", "Feb", "A very long month label"});
    chart.setBarColor(QColor(0x0D, 0x94, 0x88));
    const QImage image = render(chart, 326, 180);
    const QRectF plot = chart.plotRect();
    EXPECT_TRUE(chart.barRect(0).isEmpty());
    const QRectF last = chart.barRect(5);
    // No value is negative, so the zero line is the bottom edge of the plot and the bar must stand
    // exactly on it.
    EXPECT_NEAR(last.bottom(), plot.bottom(), 1e-9);
    EXPECT_NEAR(last.height(), 12345.0 / 15000.0 * plot.height(), 1e-9);
    EXPECT_NEAR(chart.barRect(4).height(), 5000.0 / 15000.0 * plot.height(), 1e-9);
    // The bar's centre is sampled because its edges may be blended with the background.
    EXPECT_EQ(image.pixelColor(last.center().toPoint()), QColor(0x0D, 0x94, 0x88));
    // The labels fit their slots: nothing is drawn past the right edge of the last slot.
    EXPECT_GT(plot.left(), 0);
    EXPECT_LE(plot.right(), 326);
}

} // namespace
} // namespace purslet
