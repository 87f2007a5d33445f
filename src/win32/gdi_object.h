// A GDI object this program created (bitmap, brush, pen, font, region),
// deleted with DeleteObject. It keeps its own handle type, so the object
// can be passed on without a cast. Deselect it first: SelectedObject
// (win32/device_context.h) does that on every path.
#pragma once

#include <windows.h>

#include "win32/handle.h"

namespace batkit::win32 {

template <typename T>
struct GdiObjectTraits {
    using Type = T;
    static Type invalid() { return nullptr; }
    static void close(Type h) { DeleteObject(h); }
};

template <typename T>
using GdiObject = UniqueHandle<GdiObjectTraits<T>>;

using Bitmap = GdiObject<HBITMAP>;

}  // namespace batkit::win32
