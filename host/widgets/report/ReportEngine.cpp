/*
 * Lays a report out record by record into pages of display items and into logical bands for
 * exports. TfrxLayout drives an Engine, whose step() starts the first page, prints one record,
 * handles one other band or ends the report, so callers can stop and go on between steps. A band
 * is first laid out as a BandInstance, then placed on the current page and recorded as a logical
 * band. While a data band prints, its dataset is moved through its records with controls disabled;
 * finishing the band or destroying the layout puts it back.
 */
#include "host/widgets/report/ReportEngine.h"

#include "host/core/Exceptions.h"
#include "host/core/FormatSettings.h"
#include "host/core/data/DataSet.h"
#include "host/core/data/Field.h"
#include "host/widgets/report/ReportDataSet.h"

#include <QHash>
#include <QLocale>
#include <QVarLengthArray>

#include <algorithm>
#include <numeric>
#include <optional>
#include <utility>

namespace host {

namespace {

// QRect::right() is x + width - 1, one short of the edge. Here a box at 0 with width 4000 ends at
// 4000, where its neighbour begins; bottomOf does the same for heights.
int rightOf(const QRect& r) {
    return r.x() + r.width();
}
int bottomOf(const QRect& r) {
    return r.y() + r.height();
}

// Boxes that merely touch do not overlap: 0 to 4000 and 4000 to 6000 fail the second test, so a
// growing memo does not push the column beside it.
bool overlapHorizontally(const QRect& a, const QRect& b) {
    return a.x() < rightOf(b) && b.x() < rightOf(a);
}

// Dates in the process's short date format ("dd/MM/yyyy" while it is blank), times on the
// 24-hour clock; names of months or days, if the format has any, in Spanish.
QString dateText(QDate date) {
    const QString format = ShortDateFormat().trimmed();
    return QLocale(QLocale::Spanish)
        .toString(date, format.isEmpty() ? QStringLiteral("dd/MM/yyyy") : format);
}
QString timeText(QTime time) {
    return time.toString(QStringLiteral("HH:mm:ss"));
}

// Memos whose tops are closer than this stand on the same line of an export.
constexpr int kSameLine = 50;

// An object of a band as laid out: its box in the band and what it shows.
struct Placed {
    // Points into the definition, which must stay unchanged while the layout runs. The rect starts
    // as the object's bounds and is then grown and moved.
    const TfrxObject* object = nullptr;
    QRect rect;
    QString text;
    QVariant value;
    TfrxTextBlock block;
    QImage image;
};

struct BandInstance {
    const TfrxBand* band = nullptr;
    int height = 0;
    QList<Placed> objects;
};

// The image takes the largest size of its proportions that fits, enlarged if need be: 200 x 100 in
// a box of 4000 x 3000 becomes 4000 x 2000 and, centred, starts 500 below the top. Without
// keepAspectRatio it fills the box and center has no effect.
QRect fitImage(const QSize& image, const QRect& box, const TfrxObject& object) {
    if (!object.keepAspectRatio)
        return box;
    const QSize size = image.scaled(box.size(), Qt::KeepAspectRatio);
    if (!object.center)
        return QRect(box.topLeft(), size);
    return QRect(box.x() + (box.width() - size.width()) / 2,
                 box.y() + (box.height() - size.height()) / 2, size.width(), size.height());
}

// The text's lines placed in the memo's box by its alignment.
QList<TfrxPlacedLine> placeLines(const Placed& placed, const QRect& box) {
    const TfrxTextBlock& block = placed.block;
    const Qt::Alignment alignment = placed.object->alignment;
    // The top and left positions are the starting values, so an alignment without a vertical or
    // horizontal flag falls back to them.
    int y = box.y() + kTextPaddingY;
    if (alignment & Qt::AlignVCenter)
        y = box.y() + (box.height() - block.height()) / 2;
    else if (alignment & Qt::AlignBottom)
        y = bottomOf(box) - kTextPaddingY - block.height();
    QList<TfrxPlacedLine> lines;
    for (const TfrxTextLine& line : block.lines) {
        int x = box.x() + kTextPaddingX;
        if (alignment & Qt::AlignHCenter)
            x = box.x() + (box.width() - line.width) / 2;
        else if (alignment & Qt::AlignRight)
            x = rightOf(box) - kTextPaddingX - line.width;
        // The point lies on the baseline, hence the ascent added to the top of the line.
        lines.append({QPoint(x, y + block.ascent), line.text});
        y += block.lineHeight;
    }
    return lines;
}

// Whether a text reaches out of its box, and has to be clipped to it.
bool overflows(const Placed& placed, const QRect& box) {
    const TfrxTextBlock& block = placed.block;
    // Height is compared with the whole box but width with the box less its padding on both sides.
    if (block.height() > box.height())
        return true;
    return std::any_of(block.lines.begin(), block.lines.end(), [&](const TfrxTextLine& line) {
        return line.width > box.width() - 2 * kTextPaddingX;
    });
}

// The export columns: the edges of the first data band's objects.
QList<int> exportColumns(const TfrxReportDefinition& definition) {
    const int width = definition.printableWidth();
    // The two outer edges are there even without a data band, so a report with printable width has
    // at least one column. Objects at 0 to 4000 and 4000 to 19000 on a width of 19000 give 0,
    // 4000, 19000.
    QList<int> edges{0, width};
    if (const TfrxBand* data = definition.band(TfrxBandKind::MasterData)) {
        for (const TfrxObject& object : data->objects)
            edges << std::clamp(object.bounds.x(), 0, width)
                  << std::clamp(rightOf(object.bounds), 0, width);
    }
    std::sort(edges.begin(), edges.end());
    // unique drops only neighbours that are equal, so the edges have to be sorted first.
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    return edges;
}

TfrxLogicalBand logicalBand(const BandInstance& instance) {
    TfrxLogicalBand result{instance.band->name, instance.band->kind, instance.height, {}, {}};
    QVarLengthArray<const Placed*, 16> memos;
    for (const Placed& placed : instance.objects) {
        if (placed.object->kind == TfrxObjectKind::Memo)
            memos.append(&placed);
        else if (!placed.image.isNull())
            result.pictures.append({placed.object->name, placed.image, placed.rect,
                                    fitImage(placed.image.size(), placed.rect, *placed.object)});
    }
    // Sorted only when they are not already: most bands list their memos in order.
    const auto higher = [](const Placed* a, const Placed* b) { return a->rect.y() < b->rect.y(); };
    if (!std::is_sorted(memos.begin(), memos.end(), higher))
        std::stable_sort(memos.begin(), memos.end(), higher);
    for (const Placed* memo : memos) {
        // The distance is taken from the first memo of the line, not from the previous one: tops
        // 0, 30 and 60 make two lines, since 60 is 50 or more away from 0. This needs the memos in
        // order of their tops.
        if (result.lines.isEmpty() || memo->rect.y() - result.lines.back().top >= kSameLine) {
            result.lines.append(TfrxLogicalLine{memo->rect.y(), 0, {}});
            result.lines.back().cells.reserve(memos.size());
        }
        const TfrxObject& object = *memo->object;
        result.lines.back().cells.append({object.name, memo->rect.x(), memo->rect.width(),
                                          memo->text, memo->value, object.font, object.color,
                                          object.fill, object.alignment, object.frame.any()});
    }
    // Each line reaches down to the next; the first starts at the band's top.
    for (qsizetype i = 0; i < result.lines.size(); ++i) {
        TfrxLogicalLine& line = result.lines[i];
        // Done only now, because the grouping above needed the real top of the first memo. With
        // tops 100 and 600 in a band of 1100 the lines become 0 to 600 and 600 to 1100.
        if (i == 0)
            line.top = 0;
        const int end = i + 1 < result.lines.size() ? result.lines[i + 1].top : instance.height;
        // A memo may start below the end of a band that does not stretch; its line then gets
        // height 0 instead of a negative one.
        line.height = std::max(0, end - line.top);
        const auto lefter = [](const auto& a, const auto& b) { return a.left < b.left; };
        if (!std::is_sorted(line.cells.begin(), line.cells.end(), lefter))
            std::stable_sort(line.cells.begin(), line.cells.end(), lefter);
    }
    return result;
}

} // namespace

class TfrxLayout::Engine {
public:
    // Keeps references to the definition and the result, so both must outlive the engine. Anything
    // the result held before is replaced by the report's head.
    Engine(const TfrxReportDefinition& definition, TfrxReportData data, TfrxPreparedReport& result,
           TfrxLayoutOutput output)
        : definition_(definition), data_(std::move(data)), result_(result),
          pages_(output == TfrxLayoutOutput::Pages) {
        for (const TfrxVariable& variable : definition.variables)
            variables_.insert(variable.name, variable.value);
        result_ = ReportHead(definition_);
        pageHeader_ = definition_.band(TfrxBandKind::PageHeader);
        pageFooter_ = definition_.band(TfrxBandKind::PageFooter);
        // The limit for flowing bands, fixed once from the footer's design height: paper of 29700
        // with a bottom margin of 1000 and a footer of 800 gives 27900.
        footerTop_ = definition_.paper.height() - definition_.margins.bottom() -
                     (pageFooter_ ? pageFooter_->height : 0);
    }

    // A dropped layout leaves the records where they were.
    ~Engine() { releaseRecords(); }

    bool finished() const { return finished_; }
    // Until the end the last page is still being filled and does not count. Before the first step
    // this is -1, so even Continue(0) takes that step.
    int completePages() const { return pageNumber_ - (finished_ ? 0 : 1); }
    int bandsLaidOut() const { return bandsLaidOut_; }

    // The logical bands that will print: the page header and footer once, each record of a
    // data band with its header, the summary.
    int expectedBands() const {
        int count = 0;
        for (const TfrxBand& band : definition_.bands) {
            if (band.kind == TfrxBandKind::MasterData)
                count += dataSet(band.dataSet).Open().RecordCount() +
                         (definition_.headerOf(band.name) ? 1 : 0);
            else if (band.kind != TfrxBandKind::Header)
                count += 1;
        }
        return count;
    }

    // Moves the finished pages and the bands laid out so far to the caller.
    void takeFinished(QList<TfrxPreparedPage>& pages, QList<TfrxLogicalBand>& bands) {
        // The page in progress stays behind because later steps still write to the last page: of
        // three pages in an unfinished layout two are moved. The page number is counted separately
        // and is not affected.
        const qsizetype finished = result_.pages.size() - (finished_ ? 0 : 1);
        for (qsizetype i = 0; i < finished; ++i)
            pages.append(std::move(result_.pages[i]));
        result_.pages.remove(0, finished);
        bands.append(std::move(result_.bands));
        result_.bands.clear();
    }

    // One step: the first page header, one record, one other band or the end.
    void step() {
        // A page must exist before any band is printed, since placing writes to the last page of
        // the list.
        if (pageNumber_ == 0) {
            startPage();
            return;
        }
        // The last page has no successor to close it, so its footer is laid out here. Its logical
        // band goes in after the others, which puts the footer at the end of an export.
        if (band_ >= definition_.bands.size()) {
            finishPage();
            if (lastFooter_)
                addBand(std::move(*lastFooter_));
            finished_ = true;
            return;
        }
        const TfrxBand& band = definition_.bands[band_];
        if (band.kind == TfrxBandKind::MasterData) {
            if (!records_) {
                records_ = &dataSet(band.dataSet).Open();
                // The position has to be noted before First() moves the dataset. records_ stays
                // set from step to step and also tells that the controls are disabled.
                position_ = records_->RecNo();
                records_->DisableControls();
                records_->First();
            }
            if (!records_->Eof()) {
                // The record is printed before moving on, because fields are read from the
                // dataset's current record.
                printRecord(band);
                records_->Next();
                return;
            }
            // Reached at once for an empty dataset, which therefore prints neither records nor
            // header.
            releaseRecords();
        } else if (band.kind == TfrxBandKind::Summary) {
            printFlow(band);
        }
        // Headers and the page header and footer also come through here without printing: headers
        // are printed with their first record, the other two by startPage and finishPage.
        ++band_;
    }

private:
    struct Value {
        QVariant value;
        QString text;
    };

    // The records of the data band being printed go back to where they were.
    void releaseRecords() {
        if (!records_)
            return;
        // Cleared first, so that if SetRecNo throws, a later call, such as the destructor's, does
        // not enable the controls a second time.
        TDataSet* records = std::exchange(records_, nullptr);
        try {
            // A position that is not positive is not restored. The controls are enabled on both
            // ways out, to match the one DisableControls() call.
            if (position_ > 0)
                records->SetRecNo(position_);
        } catch (...) {
            records->EnableControls();
            throw;
        }
        records->EnableControls();
    }

    void addBand(TfrxLogicalBand band) {
        result_.bands.append(std::move(band));
        // Counted apart from the list, which takeFinished empties during the layout.
        ++bandsLaidOut_;
    }

    void startPage() {
        // The number goes up before the header is laid out, so that a page number in the header is
        // that of the new page.
        ++pageNumber_;
        result_.pages.append(TfrxPreparedPage{});
        y_ = definition_.margins.top();
        // The page header does not count as flow; makeRoom depends on this to tell a page that
        // holds nothing but its header.
        flowOnPage_ = false;
        dataOnPage_ = false;
        if (pageHeader_) {
            const BandInstance header = layOut(*pageHeader_);
            place(header, y_);
            // The pages each get a header, but an export gets only that of page 1.
            if (pageNumber_ == 1)
                addBand(logicalBand(header));
            y_ += header.height;
        }
    }

    void finishPage() {
        if (!pageFooter_)
            return;
        const BandInstance footer = layOut(*pageFooter_);
        place(footer, footerTop_);
        // Each page overwrites the one before, so that only the last page's footer is left for
        // step() to add.
        lastFooter_ = logicalBand(footer);
    }

    // Starts a new page when `height` does not fit in what is left of this one, unless nothing
    // flows on this page yet; says whether it did.
    bool makeRoom(int height) {
        // With the limit at 27900 and y_ at 27500, a height of 400 still fits and 500 does not. A
        // band taller than a page is let through on an empty page, as no new page would hold it
        // either.
        if (y_ + height <= footerTop_ || !flowOnPage_)
            return false;
        finishPage();
        startPage();
        return true;
    }

    void put(const BandInstance& instance) {
        place(instance, y_);
        // The page's outline is what it begins with: its first record, else its first band.
        const bool data = instance.band->kind == TfrxBandKind::MasterData;
        TfrxPreparedPage& page = result_.pages.back();
        // A header that opens the page sets the outline first and the page's first record then
        // replaces it. The flags must be updated after this test.
        if (!flowOnPage_ || (data && !dataOnPage_)) {
            QStringList texts;
            for (const Placed& placed : instance.objects)
                if (!placed.text.isEmpty())
                    texts << placed.text;
            page.outline = texts.join(QStringLiteral(" · "));
        }
        dataOnPage_ = dataOnPage_ || data;
        addBand(logicalBand(instance));
        y_ += instance.height;
        flowOnPage_ = true;
    }

    void printFlow(const TfrxBand& band) {
        BandInstance instance = layOut(band);
        // The text may contain the page number, which has changed, so the band is laid out again
        // for the new page.
        if (makeRoom(instance.height))
            instance = layOut(band);
        put(instance);
    }

    void printRecord(const TfrxBand& band) {
        BandInstance row = layOut(band);
        const TfrxBand* header = definition_.headerOf(band.name);
        // The header is printed before the first record only, not again on later pages. Its height
        // is added to the row's, so that it does not end a page with its record on the next.
        if (header && counts_.value(band.name) == 0) {
            BandInstance head = layOut(*header);
            if (makeRoom(head.height + row.height)) {
                head = layOut(*header);
                row = layOut(band);
            }
            put(head);
        } else if (makeRoom(row.height)) {
            row = layOut(band);
        }
        put(row);
        // Counted after the last layout of the row, so a row moved to a new page shows the same
        // count as before. A count inside a row leaves out that row; a summary after three records
        // shows 3.
        ++counts_[band.name];
    }

    // The order of the passes matters: texts are broken and memos grown first, then objects are
    // shifted by that growth, then the band's height takes in the moved boxes, and MaxHeight memos
    // are extended last because they need that height.
    BandInstance layOut(const TfrxBand& band) {
        BandInstance instance{&band, band.height, {}};
        instance.objects.reserve(band.objects.size());
        for (const TfrxObject& object : band.objects) {
            Placed placed{&object, object.bounds, {}, {}, {}, {}};
            if (object.kind == TfrxObjectKind::Memo) {
                placed.text = textOf(object.text, placed.value);
                placed.block = breaker_.Break(placed.text, object.font,
                                              object.bounds.width() - 2 * kTextPaddingX, pages_);
                // The design height is a minimum, so a short text does not shrink its memo; the
                // padding is added above and below the block.
                if (object.stretch != TfrxStretchMode::None)
                    placed.rect.setHeight(std::max(object.bounds.height(),
                                                   placed.block.height() + 2 * kTextPaddingY));
            } else {
                placed.image = imageOf(object);
            }
            instance.objects.append(std::move(placed));
        }
        shiftOverlapped(instance);
        if (band.stretch) {
            for (const Placed& placed : instance.objects)
                instance.height = std::max(instance.height, bottomOf(placed.rect));
        }
        for (Placed& placed : instance.objects) {
            // In a band that has grown to 1200 such a memo at 100 gets a height of 1100. It is not
            // made smaller if it already reaches further.
            if (placed.object->stretch == TfrxStretchMode::MaxHeight)
                placed.rect.setHeight(
                    std::max(placed.rect.height(), instance.height - placed.rect.y()));
        }
        return instance;
    }

    // Moves each object that asks for it down by as much as an object above it (by the
    // design) now reaches over its top; from the top down, so that moves carry on below.
    static void shiftOverlapped(BandInstance& instance) {
        QList<Placed>& objects = instance.objects;
        if (std::none_of(objects.begin(), objects.end(),
                         [](const Placed& placed) { return placed.object->shiftWhenOverlapped; }))
            return;
        // Indices are sorted rather than the objects, whose list order is also the order of their
        // display items.
        QList<qsizetype> order(objects.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
            return objects[a].object->bounds.y() < objects[b].object->bounds.y();
        });
        for (qsizetype i = 0; i < order.size(); ++i) {
            Placed& lower = objects[order[i]];
            if (!lower.object->shiftWhenOverlapped)
                continue;
            const QRect& design = lower.object->bounds;
            int shift = 0;
            for (qsizetype j = 0; j < i; ++j) {
                const Placed& upper = objects[order[j]];
                const QRect& upperDesign = upper.object->bounds;
                // Above or below is judged by the design, not by the grown boxes, so objects with
                // the same design top never push each other.
                if (upperDesign.y() >= design.y() || !overlapHorizontally(upperDesign, design))
                    continue;
                // An upper object designed as 0 to 500 that grows to 900 moves one at 500 by 400,
                // and one at 700 by only 200, as the gap is used up first. An overlap already in
                // the design stays as it was. The largest push counts, and one that is not
                // positive has no effect.
                shift = std::max(shift, bottomOf(upper.rect) -
                                            std::max(bottomOf(upperDesign), design.y()));
            }
            lower.rect.translate(0, shift);
        }
    }

    void place(const BandInstance& instance, int top) {
        // Without pages the bands are still laid out and page breaks still happen, so page numbers
        // and logical bands are produced all the same.
        if (!pages_)
            return;
        QList<TfrxDisplayItem>& items = result_.pages.back().items;
        // Boxes are relative to the band; adding the left margin and the band's top makes them
        // positions on the paper.
        const QPoint origin(definition_.margins.left(), top);
        const QString& band = instance.band->name;
        for (const Placed& placed : instance.objects) {
            const TfrxObject& object = *placed.object;
            const QRect box = placed.rect.translated(origin);
            if (object.kind == TfrxObjectKind::Picture) {
                if (!placed.image.isNull())
                    items.append({band, object.name, box,
                                  TfrxPictureItem{placed.image,
                                                  fitImage(placed.image.size(), box, object)}});
                continue;
            }
            // Fill, text and frame are appended in this order, so that the background comes before
            // the text and the frame after both.
            if (object.fill.isValid())
                items.append({band, object.name, box, TfrxFillItem{object.fill}});
            if (!placed.text.isEmpty())
                items.append({band, object.name, box,
                              TfrxTextItem{placed.text, object.font, object.color,
                                           placeLines(placed, box), overflows(placed, box)}});
            if (object.frame.any())
                items.append({band, object.name, box, TfrxFrameItem{object.frame}});
        }
    }

    TfrxDBDataset& dataSet(const QString& name) const {
        // Entries may be null and are passed over; the name must match exactly, and the first
        // match is taken.
        for (TfrxDBDataset* candidate : data_.dataSets)
            if (candidate && candidate->UserName() == name)
                return *candidate;
        throw Exception(QStringLiteral("El reporte no tiene el conjunto de datos %1").arg(name));
    }

    TField* fieldOf(const QString& set, const QString& field) const {
        return dataSet(set).Open().FieldByName(field);
    }

    // One image for the same bytes, so that pages share it and a PDF stores it once. The
    // bytes of the last one are known by their address, without reading them again.
    QImage imageOf(const TfrxObject& object) {
        const QByteArray bytes = fieldOf(object.dataSet, object.field)->AsVariant().toByteArray();
        // Holding lastImageBytes_ keeps its buffer alive, so the same address and size can only
        // mean the same bytes. If the address differs, the images are looked up by content.
        if (bytes.constData() == lastImageBytes_.constData() &&
            bytes.size() == lastImageBytes_.size())
            return lastImage_;
        auto known = images_.constFind(bytes);
        // Bytes that cannot be decoded give a null image, which is kept like any other and is left
        // out when the band is placed.
        if (known == images_.cend())
            known = images_.insert(bytes, QImage::fromData(bytes));
        lastImageBytes_ = bytes;
        lastImage_ = *known;
        return lastImage_;
    }

    QString textOf(const TfrxTextTemplate& text, QVariant& single) {
        QString result;
        for (const TfrxExpression& part : text.parts()) {
            if (part.kind == TfrxExpression::Literal) {
                result += part.name;
                continue;
            }
            Value value = evaluate(part);
            // The typed value is kept only when the whole text is one expression, so that an
            // export cell can carry a number or a date. With other text around it the value stays
            // invalid and only the text is passed on.
            if (text.isSingleExpression())
                single = value.value;
            result += value.text;
        }
        return result;
    }

    Value evaluate(const TfrxExpression& part) {
        switch (part.kind) {
        case TfrxExpression::Field: {
            // The key is the address of the expression, so the definition's texts must not move
            // during the layout. If the lookup throws, the slot stays null and the next use tries
            // again. The field gives the value of the current record, so one pointer serves them
            // all.
            const TField*& field = fields_[&part];
            if (!field)
                field = fieldOf(part.name, part.field);
            return {field->AsVariant(), field->DisplayText()};
        }
        case TfrxExpression::PageNumber:
            return {pageNumber_, QString::number(pageNumber_)};
        case TfrxExpression::Date:
            // Date and time come from the one moment given with the data, so all pages show the
            // same.
            return {data_.now.date(), dateText(data_.now.date())};
        case TfrxExpression::Time:
            return {data_.now.time(), timeText(data_.now.time())};
        case TfrxExpression::Count: {
            const int count = counts_.value(part.name);
            return {count, QString::number(count)};
        }
        case TfrxExpression::Variable: {
            QVariant value = variables_.value(part.name);
            // The callback starts from the value in the definition and may replace it; it is asked
            // at each use, so a variable can change during the report.
            if (data_.getValue)
                data_.getValue(part.name, value);
            return {value, value.toString()};
        }
        case TfrxExpression::Literal:
            break;
        }
        return {part.name, part.name};
    }

    const TfrxReportDefinition& definition_;
    const TfrxReportData data_;
    TfrxPreparedReport& result_;
    const bool pages_;
    QHash<QString, QVariant> variables_;
    const TfrxBand* pageHeader_ = nullptr;
    const TfrxBand* pageFooter_ = nullptr;
    std::optional<TfrxLogicalBand> lastFooter_;
    QHash<QString, int> counts_;
    QHash<QByteArray, QImage> images_;
    QByteArray lastImageBytes_;
    QImage lastImage_;
    TfrxTextBreaker breaker_;
    // The field each [Set."FIELD"] names, found once.
    QHash<const TfrxExpression*, const TField*> fields_;
    qsizetype band_ = 0;
    TDataSet* records_ = nullptr;
    int position_ = 0;
    int pageNumber_ = 0;
    int bandsLaidOut_ = 0;
    // Where the next flowing band starts on the paper, measured from its top edge.
    int y_ = 0;
    int footerTop_ = 0;
    bool flowOnPage_ = false;
    bool dataOnPage_ = false;
    bool finished_ = false;
};

// Needs no data, so name, paper and export columns are known before the layout begins; pages and
// bands are still empty.
TfrxPreparedReport ReportHead(const TfrxReportDefinition& definition) {
    TfrxPreparedReport head;
    head.name = definition.name;
    head.fileName = definition.fileName;
    head.paper = definition.paper;
    head.margins = definition.margins;
    head.columns = exportColumns(definition);
    return head;
}

TfrxLayout::TfrxLayout(const TfrxReportDefinition& definition, TfrxReportData data,
                       TfrxPreparedReport& into, TfrxLayoutOutput output)
    : engine_(std::make_unique<Engine>(definition, std::move(data), into, output)) {}

// Defined here because the owning pointer can delete an Engine only where its class is complete.
TfrxLayout::~TfrxLayout() = default;

// Pages are counted from the start of the report, not from the last call. Continue(1) runs until
// page 2 has been started, or the report has ended, since only then is page 1 complete.
bool TfrxLayout::Continue(int pages) {
    while (!engine_->finished() && engine_->completePages() < pages)
        engine_->step();
    return engine_->finished();
}

void TfrxLayout::Finish() {
    while (!engine_->finished())
        engine_->step();
}

bool TfrxLayout::Finished() const {
    return engine_->finished();
}

int TfrxLayout::CompletePages() const {
    return engine_->completePages();
}

int TfrxLayout::BandsLaidOut() const {
    return engine_->bandsLaidOut();
}

int TfrxLayout::ExpectedBands() const {
    return engine_->expectedBands();
}

void TfrxLayout::TakeFinished(QList<TfrxPreparedPage>& pages, QList<TfrxLogicalBand>& bands) {
    engine_->takeFinished(pages, bands);
}

TfrxPreparedReport LayOutReport(const TfrxReportDefinition& definition, const TfrxReportData& data,
                                TfrxLayoutOutput output) {
    TfrxPreparedReport result;
    // The temporary layout is destroyed at the end of this statement, before the result is
    // returned, so its reference to the result does not outlive it.
    TfrxLayout(definition, data, result, output).Finish();
    return result;
}

} // namespace host
