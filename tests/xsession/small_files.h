// Small files the walks give the real program to read.
#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QFile>
#include <QString>
#include <QThread>

#include <cstdint>
#include <vector>

// A FITS image of width x height 16-bit values, row by row: a header block and
// the data blocks. With `unsignedValues` the values are stored less 32768 and
// BZERO says so, as FITS keeps unsigned words. A `bayerPattern` ("RGGB", ...)
// marks the values as a camera's mosaic (BAYERPAT).
inline QByteArray Fits16(int width, int height, const std::vector<uint16_t>& values,
                         bool unsignedValues, const char* bayerPattern = nullptr) {
    QByteArray header;
    const QByteArray cards[] = {"SIMPLE  =                    T", "BITPIX  =                   16",
                                "NAXIS   =                    2",
                                "NAXIS1  = " + QByteArray::number(width).rightJustified(20),
                                "NAXIS2  = " + QByteArray::number(height).rightJustified(20)};
    for (const QByteArray& card : cards)
        header += card.leftJustified(80, ' ');
    if (unsignedValues)
        header += QByteArray("BZERO   =                32768").leftJustified(80, ' ');
    if (bayerPattern)
        header += ("BAYERPAT= '" + QByteArray(bayerPattern) + "'").leftJustified(80, ' ');
    header += QByteArray("END").leftJustified(80, ' ');
    header = header.leftJustified((header.size() + 2879) / 2880 * 2880, ' ');
    QByteArray data;
    for (const uint16_t v : values) {
        const auto stored = uint16_t(unsignedValues ? v ^ 0x8000 : v);
        data += char(stored >> 8);
        data += char(stored & 0xFF);
    }
    return header + data.leftJustified((data.size() + 2879) / 2880 * 2880, '\0');
}

// A 4 x 3 FITS image of 16-bit values 0, 10, ..., 110.
inline QByteArray SmallFits() {
    std::vector<uint16_t> values;
    for (uint16_t v = 0; v < 12; ++v)
        values.push_back(uint16_t(10 * v));
    return Fits16(4, 3, values, false);
}

inline bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
}

// The text of a small file a command file writes to say how far it came;
// empty until it is there (or after `timeoutMs`).
inline QString WaitForText(const QString& path, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        QFile in(path);
        if (in.open(QIODevice::ReadOnly)) {
            const QByteArray text = in.readAll().trimmed();
            if (!text.isEmpty()) return QString::fromLatin1(text);
        }
        QThread::msleep(50);
    }
    return {};
}
