// Test fixture for the report engine: the module's report over in-memory datasets, a dialog
// sink that plays the user's part, and readers for the files the exports write.
#pragma once

#include "ZipEntries.h"

#include "ReportSink.h"

#include "host/core/data/ClientDataSet.h"
#include "host/core/data/Fields.h"
#include "host/widgets/report/Report.h"
#include "host/widgets/report/ReportDataSet.h"

#include <QImage>
#include <QMap>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

struct Applicant {
    double code;
    QString name;
    QString garment;
    QString size;
};

// The module's report (its layout file) over a company dataset and an assignment dataset kept
// in memory, with the user "ana", and a home of its own whose documents folder the exports and
// the preview use.
class ReportFixture : public ::testing::Test {
protected:
    ReportFixture();
    ~ReportFixture() override;

    void setCompany(const QString& name, const QString& nit, const QImage& logo = {});
    void addApplicants(const QList<Applicant>& applicants);
    // `count` applicants numbered from 1001, named "Postulante N".
    void addNumberedApplicants(int count);

    const host::TfrxPreparedReport& prepare();
    // The display items an object made on a page, in drawing order.
    QList<const host::TfrxDisplayItem*> itemsOf(int page, const QString& object) const;
    // The texts an object shows on a page, in order.
    QStringList textsOf(int page, const QString& object) const;
    // The frames an object drew on a page, in order.
    QList<QRect> framesOf(int page, const QString& object) const;
    QString path(const QString& name) const { return dir.filePath(name); }
    QString documents(const QString& name) const { return path("Documents/" + name); }

    QTemporaryDir dir;
    ReportSink sink;
    host::SClientDataSet empresas;
    host::SClientDataSet tallas;
    host::TfrxDBDataset gnEmpre;
    host::TfrxDBDataset rlEmtal;
    host::TfrxReport report;
    QStringList askedVariables;

private:
    QByteArray home_;
    QByteArray configHome_;
};

QImage makeLogo(int width, int height);
// Every display item of a layout as a line of text: object, box, kind and what it draws; the
// clock (the date and time memos) left out when asked.
QStringList signature(const host::TfrxPreparedReport& prepared, bool withClock = false);
// The bytes of a file; empty when it cannot be read.
QByteArray contentsOf(const QString& fileName);
// The number of pages of a PDF file, and the size of its first page in points.
int pdfPageCount(const QByteArray& pdf);
QSizeF pdfPageSize(const QByteArray& pdf);
