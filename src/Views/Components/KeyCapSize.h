#pragma once

#include <QtGlobal>

namespace quorvik {

// The four sizes of a key cap and their metrics, in logical pixels.
enum class KeyCapSize { sm, md, lg, xl };

struct KeyCapMetrics {
    qreal fontSize;
    qreal hPad;
    qreal vPad;
    qreal radius;
    qreal minWidth;
    qreal minHeight;

    static constexpr KeyCapMetrics of(KeyCapSize size)
    {
        switch (size) {
        case KeyCapSize::sm:
            return { 11, 7, 2, 4, 22, 18 };
        case KeyCapSize::md:
            return { 14, 10, 4, 5, 28, 26 };
        case KeyCapSize::lg:
            return { 18, 16, 8, 7, 40, 38 };
        case KeyCapSize::xl:
            return { 28, 24, 16, 10, 60, 66 };
        }
        return { 11, 7, 2, 4, 22, 18 };
    }
};

} // namespace quorvik
