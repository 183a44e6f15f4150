// Small files the walks give the real program to read.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A 4 x 3 FITS image of 16-bit values: a header block and a data block.
inline QByteArray SmallFits() {
    QByteArray header;
    for (const char* card : {"SIMPLE  =                    T", "BITPIX  =                   16",
                             "NAXIS   =                    2", "NAXIS1  =                    4",
                             "NAXIS2  =                    3", "END"})
        header += QByteArray(card).leftJustified(80, ' ');
    header = header.leftJustified(2880, ' ');
    QByteArray data;
    for (int v = 0; v < 12; ++v) {
        data += char(0);
        data += char(10 * v);
    }
    return header + data.leftJustified(2880, '\0');
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}
