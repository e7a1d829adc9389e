#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>

namespace pi::import {

// Positions of the layout combo ("Padrão Leiaute"), which choose the reader.
enum LayoutIndex { LayoutERP = 0, LayoutCSV = 1, Layout218 = 2, Layout251 = 3 };

// Batch LAYOUT code for a combo position; empty for any other position.
QString layoutCode(int index);
// Combo position for a batch LAYOUT code: "CSV" 1, "218" 2, "251" 3, anything else 0.
int layoutIndex(const QVariant& code);
// Combo texts in order.
QStringList layoutNames();

}  // namespace pi::import
