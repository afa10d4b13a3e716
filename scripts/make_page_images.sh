#!/usr/bin/env bash
# Draws the page's images into src/page/images with ImageMagick (Debian's imagemagick) and the
# Noto CJK fonts. The images are committed; the build does not run this script.
#   scripts/make_page_images.sh [OUTPUT_DIR]
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
OUT="${1:-$ROOT/src/page/images}"
# Debian's convert; an unrelated "convert" may come first in PATH.
CONVERT="${CONVERT:-/usr/bin/convert}"
FONT="Noto-Sans-CJK-SC"
BOLD="Noto-Sans-CJK-SC-Bold"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$OUT"

# The bank's colours.
DEEP="#0a4a94"
BLUE="#1b6fc6"
LIGHT="#5aa2e8"
PALE="#e6f0fb"
GREEN="#2e9e4f"
ORANGE="#f0922b"

# Settings made inside parentheses stay there.
im() { "$CONVERT" -respect-parentheses "$@"; }
# jpg/png ARGS... OUTPUT: the convert command with the format's settings before the output.
jpg() { im "${@:1:$#-1}" -strip -quality 85 -sampling-factor 4:2:0 "${@: -1}"; }
png() { im "${@:1:$#-1}" -strip -define png:compression-level=9 "${@: -1}"; }

# ---- frame: header band with the bank's name; the window's buttons, banner and navigation are
# cut from it so that they sit seamlessly on it ----
im -size 720x125 gradient:"$DEEP"-"#2a84d8" \
   \( -size 720x2 xc:"#0d3f7a" \) -gravity south -composite \
   -gravity northwest -font "$BOLD" -pointsize 22 -fill white -annotate +18+14 "Norvale银行" \
   -font "$FONT" -pointsize 13 -fill "#d5e6fa" -annotate +20+46 "网银助手" \
   "$WORK/frame.png"
jpg "$WORK/frame.png" "$OUT/bodybg.jpg"
cut() { im "$WORK/frame.png" -crop "$1" +repage "$2"; }

cut 41x42+679+0 "$WORK/close.png"
jpg "$WORK/close.png" -stroke white -strokewidth 2.5 -draw "line 14,15 27,28" -draw "line 27,15 14,28" \
    "$OUT/u150110-02.jpg"
cut 41x42+638+0 "$WORK/min.png"
jpg "$WORK/min.png" -stroke white -strokewidth 2.5 -draw "line 14,22 27,22" "$OUT/u150110-03.jpg"
cut 238x36+476+44 "$WORK/banner.png"
im "$WORK/banner.png" -fill "#ffffff22" -stroke "#ffffff55" -draw "roundrectangle 1,3 236,32 14,14" \
   -stroke none -font "$BOLD" -pointsize 15 -fill white -gravity center -annotate +0+0 "安全网银  放心使用" \
   -strip "$OUT/u150110-04.gif"

# ---- navigation: upper half normal (on the band), lower half current (a pale tab) ----
# nav NUMBER WIDTH X LABEL ICON-DRAW (the icon is drawn in a 28x28 box at the top centre)
nav() {
  local n="$1" w="$2" x="$3" label="$4" icon="$5"
  local ox=$(((w - 28) / 2))
  cut "${w}x83+${x}+0" "$WORK/nav_top.png"
  im "$WORK/nav_top.png" \( -size 28x28 xc:none -fill none -stroke white -strokewidth 2.2 -draw "$icon" \) \
     -geometry +${ox}+14 -composite \
     -font "$FONT" -pointsize 12 -fill white -gravity north -annotate +0+54 "$label" "$WORK/nav_a.png"
  im -size "${w}x83" xc:none -fill "$PALE" -draw "roundrectangle 0,6 $((w - 1)),95 6,6" \
     \( -size 28x28 xc:none -fill none -stroke "$BLUE" -strokewidth 2.2 -draw "$icon" \) \
     -geometry +${ox}+14 -composite \
     -font "$BOLD" -pointsize 12 -fill "$DEEP" -gravity north -annotate +0+54 "$label" "$WORK/nav_tab.png"
  im "$WORK/nav_top.png" "$WORK/nav_tab.png" -composite "$WORK/nav_b.png"
  jpg "$WORK/nav_a.png" "$WORK/nav_b.png" -append "$OUT/nav$n.jpg"
}
nav 1 55 180 "网银检测" "path 'M14,2 L25,6 L25,14 C25,21 20,25 14,27 C8,25 3,21 3,14 L3,6 Z' polyline 9,14 13,18 20,10"
nav 2 53 237 "U盾管理" "roundrectangle 8,2 20,20 3,3 rectangle 11,20 17,27 line 11,8 17,8"
nav 3 57 292 "快速链接" "roundrectangle 2,9 16,19 5,5 roundrectangle 12,9 26,19 5,5"
nav 4 63 351 "升级安装" "polyline 14,3 14,20 polyline 7,10 14,3 21,10 line 4,25 24,25"
nav 5 56 416 "互动帮助" "circle 14,14 14,2 path 'M10,11 C10,5 19,5 18,11 C17,14 14,14 14,18' circle 14,22 14,22.6"

# ---- content ----
jpg -size 718x138 gradient:"$PALE"-white "$OUT/contTop.jpg"
png -size 5x31 gradient:"#0d4c96"-"#083a75" "$OUT/footerBg.png"
jpg -size 18x12 xc:"#0a4384" -fill none -stroke "#9ef09e" -strokewidth 1.5 \
    -draw "arc 3,3 15,15 200,340" -draw "arc 6,6 12,12 200,340" -fill "#9ef09e" -stroke none \
    -draw "circle 9,10 9,8.6" "$OUT/footerIcon.jpg"

# State pictures: idle (a blue shield with a tick) and checking (a turning arc).
png -size 45x45 xc:none -fill "$BLUE" -draw "circle 22,22 22,1" -fill none -stroke white -strokewidth 4 \
    -draw "polyline 12,23 19,30 33,15" "$OUT/a11.png"
frames=()
for i in 0 1 2 3 4 5 6 7; do
  start=$((i * 45))
  im -size 46x46 xc:white -fill none -stroke "#d6e6f8" -strokewidth 5 -draw "circle 23,23 23,5" \
     -stroke "$BLUE" -draw "arc 5,5 41,41 $start,$((start + 110))" "$WORK/load$i.gif"
  frames+=("$WORK/load$i.gif")
done
im -delay 10 -loop 0 "${frames[@]}" -layers optimize "$OUT/load1.gif"

# Buttons.
# A button face with a soft shadow below; the rest transparent.
shadowed() { # WIDTH HEIGHT TOP BOTTOM OUTPUT
  im -size "$1x$2" xc:none -fill "#0a4a9433" -draw "roundrectangle 3,6 $(($1 - 4)),$(($2 - 3)) 8,8" -blur 0x2 \
     \( -size "$(($1 - 8))x$(($2 - 10))" gradient:"$3"-"$4" \
        \( +clone -alpha extract -fill black -colorize 100 -fill white \
           -draw "roundrectangle 0,0 $(($1 - 9)),$(($2 - 11)) 7,7" \) -alpha off -compose copyopacity -composite \) \
     -compose over -geometry +4+3 -composite "$5"
}
shadowed 96 48 "$LIGHT" "$BLUE" "$WORK/btn1.png"; png "$WORK/btn1.png" "$OUT/btn1.png"
shadowed 96 48 "#7dbbf2" "$LIGHT" "$WORK/btn2.png"; png "$WORK/btn2.png" "$OUT/btn2.png"
shadowed 74 29 "$LIGHT" "$BLUE" "$WORK/top.png"; png "$WORK/top.png" "$OUT/topBtn.png"
face() { # WIDTH HEIGHT FACE-W FACE-H TOP BOTTOM BACKGROUND OUTPUT
  im -size "$1x$2" xc:"$7" \( -size "$3x$4" gradient:"$5"-"$6" \
       \( +clone -fill black -colorize 100 -fill white -draw "roundrectangle 0,0 $(($3 - 1)),$(($4 - 1)) 6,6" \) \
       -alpha off -compose copyopacity -composite \) -gravity center -compose over -composite "$8"
}
face 105 76 74 29 "#7dbbf2" "$LIGHT" white "$WORK/th.png"; jpg "$WORK/th.png" "$OUT/topBtnHover.jpg"
face 105 58 74 29 "#7dbbf2" "$LIGHT" white "$WORK/th2.png"; jpg "$WORK/th2.png" "$OUT/topBtnHover2.jpg"
face 46 22 46 22 "#3f97e6" "$BLUE" none "$WORK/mb.png"; png "$WORK/mb.png" "$OUT/mainBtn.png"
face 52 26 52 26 "#ff9f3f" "#e07010" none "$WORK/mbh.png"; im "$WORK/mbh.png" -strip "$OUT/mainBtnHover2.gif"
face 51 18 51 18 "#3f97e6" "$BLUE" none "$WORK/b2.png"; im "$WORK/b2.png" -strip "$OUT/btn2.gif"

# Box headings, wizard step tabs, small marks.
png -size 326x29 xc:none \( -size 326x29 gradient:"$LIGHT"-"$BLUE" \
      \( +clone -fill black -colorize 100 -fill white -draw "roundrectangle 0,0 325,40 5,5" \) \
      -alpha off -compose copyopacity -composite \) -compose over -composite \
    -fill white -draw "rectangle 10,10 18,18" "$OUT/h3_bg.png"
tab() { # TOP BOTTOM OUTPUT
  im -size 168x35 xc:white -fill "$1" -draw "polygon 0,0 154,0 167,17 154,34 0,34" \
     \( -size 168x35 gradient:"$1"-"$2" \) \
     \( -size 168x35 xc:black -fill white -draw "polygon 0,0 154,0 167,17 154,34 0,34" \) \
     -compose over -composite "$WORK/tab.png"
  jpg "$WORK/tab.png" "$3"
}
tab "#eef3f9" "#d7e3f1" "$OUT/li_bg.jpg"
tab "$LIGHT" "$BLUE" "$OUT/li_bg_cur.jpg"
png -size 11x11 xc:none -fill "$BLUE" -draw "polygon 5,0 10,5 5,10 0,5" "$OUT/kindIcon.png"
png -size 15x15 xc:none -fill "$GREEN" -draw "circle 7,7 7,0" -fill none -stroke white -strokewidth 2 \
    -draw "polyline 3,7 6,10 11,4" "$OUT/kindIcon2.png"
im -size 13x13 xc:none -fill "$ORANGE" -draw "circle 6,6 6,0" -fill white -draw "rectangle 5,2 7,7" \
   -draw "rectangle 5,9 7,10" -strip "$OUT/kindIcon3.gif"
jpg -size 14x14 xc:white -fill white -stroke "$BLUE" -strokewidth 1.5 -draw "circle 7,7 7,1.5" \
    -fill "$BLUE" -stroke none -draw "circle 7,7 7,4" "$OUT/radio_bg.jpg"
jpg -size 14x14 xc:white -fill white -stroke "#8aa4c2" -strokewidth 1.5 -draw "circle 7,7 7,1.5" "$OUT/radio_bg1.jpg"
png -size 21x18 xc:none -fill "$BLUE" -draw "roundrectangle 0,0 20,12 4,4" -draw "polygon 4,11 4,17 10,11" \
    -fill white -draw "circle 6,6 6,5" -draw "circle 10,6 10,5" -draw "circle 14,6 14,5" "$OUT/talkIcon.png"

# User types: a person, and a person with a key.
im -size 48x48 xc:"$PALE" -fill "$BLUE" -draw "circle 24,17 24,8" -draw "ellipse 24,44 15,13 180,360" \
   "$WORK/p1.png"
jpg "$WORK/p1.png" "$OUT/check1.jpg"
im -size 48x48 xc:"$PALE" -fill "$BLUE" -draw "circle 22,17 22,8" -draw "ellipse 22,44 15,13 180,360" \
   -fill "$ORANGE" -draw "roundrectangle 32,27 45,35 2,2" -draw "rectangle 35,35 42,44" "$WORK/p2.png"
jpg "$WORK/p2.png" "$OUT/check2.jpg"
im -size 72x24 xc:none -fill "#b8c4d0" -draw "rectangle 1,7 15,17" -fill "#8a98a8" -draw "rectangle 4,9 7,11" \
   -draw "rectangle 4,13 7,15" -fill "$BLUE" -draw "roundrectangle 14,2 70,21 6,6" \
   -font "$BOLD" -pointsize 11 -fill white -gravity center -annotate +8+0 "UKEY" -strip "$OUT/UKEY.gif"

# Loading bar.
jpg -size 388x74 xc:white -fill "$PALE" -stroke "#b9d3ef" -draw "roundrectangle 1,1 386,72 8,8" \
    -stroke none -font "$FONT" -pointsize 12 -fill "$DEEP" -annotate +23+22 "正在处理，请稍候..." "$OUT/loadingbar.jpg"
jpg -size 342x10 xc:"#d6e2ef" -fill "#c2d3e6" -draw "rectangle 0,0 341,1" "$OUT/loading_wrap.jpg"
jpg -size 288x8 gradient:"$LIGHT"-"$BLUE" "$OUT/loading.jpg"

# Quick links.
tile() { # SIZE COLOUR DRAW OUTPUT
  im -size "$1" xc:none -fill "$2" -draw "roundrectangle 0,0 45,45 9,9" -fill none -stroke white \
     -strokewidth 2.5 -draw "$3" -strip "$4"
}
tile 46x46 "$BLUE" "polyline 10,23 23,11 36,23 polyline 14,20 14,35 32,35 32,20 rectangle 20,27 26,35" "$OUT/homepage.gif"
tile 46x46 "$GREEN" "roundrectangle 15,8 31,38 3,3 line 20,33 26,33" "$OUT/mobile.gif"
tile 46x47 "$ORANGE" "circle 23,17 23,10 arc 10,26 36,50 180,360" "$OUT/personal.gif"
tile 46x46 "#6c5fc7" "rectangle 12,12 34,37 line 17,18 20,18 line 26,18 29,18 line 17,24 20,24 line 26,24 29,24 rectangle 20,30 26,37" "$OUT/company.gif"

# The two-dimensional code box: a code drawn from a fixed seed, with its three finder marks.
im -seed 4217 -size 29x29 xc: +noise Random -colorspace gray -threshold 50% -type bilevel -colorspace sRGB \
   -fill white -draw "rectangle 0,0 7,7 rectangle 21,0 28,7 rectangle 0,21 7,28" \
   -fill black -draw "rectangle 0,0 6,6 rectangle 22,0 28,6 rectangle 0,22 6,28" \
   -fill white -draw "rectangle 1,1 5,5 rectangle 23,1 27,5 rectangle 1,23 5,27" \
   -fill black -draw "rectangle 2,2 4,4 rectangle 24,2 26,4 rectangle 2,24 4,26" \
   -bordercolor white -border 2 -filter point -resize 198x198 "$WORK/code.png"
im -size 500x350 xc:white -fill "$BLUE" -draw "rectangle 0,0 499,44" \
   -font "$BOLD" -pointsize 16 -fill white -annotate +20+29 "手机银行" \
   "$WORK/code.png" -geometry +40+80 -composite \
   -font "$BOLD" -pointsize 16 -fill "$DEEP" -annotate +270+140 "扫一扫，下载" \
   -annotate +270+166 "Norvale手机银行" \
   -font "$FONT" -pointsize 12 -fill "#666666" -annotate +270+200 "支持 Android 与 iOS" \
   -annotate +270+222 "随时随地，安全便捷" \
   -fill none -stroke "#cfe0f3" -draw "rectangle 0,0 499,349" "$WORK/qr.png"
jpg "$WORK/qr.png" "$OUT/twoDimensionCode.jpg"

# The about box.
im -size 500x350 xc:white \( -size 500x150 gradient:"$DEEP"-"$LIGHT" \) -composite \
   -fill white -draw "circle 250,72 250,40" -fill "$BLUE" -font "$BOLD" -pointsize 34 \
   -gravity northwest -annotate +236+49 "N" \
   -font "$BOLD" -pointsize 18 -fill white -gravity north -annotate +0+112 "关于 Norvale助手" \
   -fill none -stroke "#cfe0f3" -gravity northwest -draw "rectangle 0,0 499,349" \
   -colors 64 -strip "$OUT/helper.gif"

# Kept among the resources, not referenced by the page.
png -size 4x394 gradient:white-"$PALE" "$OUT/mainBg.png"
jpg -size 378x48 xc:white -font "$BOLD" -pointsize 20 -fill "$DEEP" -gravity center \
    -annotate +0+0 "Norvale银行 网银助手" "$OUT/text.jpg"

du -ch "$OUT" | tail -1
