#ifndef KESTRIX_WIDGETS_PRODUCTINFO_H
#define KESTRIX_WIDGETS_PRODUCTINFO_H

// What the About box says about the maker; the address is both the link's
// text and its target.
namespace ProductInfo {

inline constexpr char kMakerLine[] = "Kestrix network tools";
inline constexpr char kWebAddress[] = "http://kestrix.example/";

}  // namespace ProductInfo

#endif
