# Makes flic-player.js, the one script of the <flic-player> element: the viewer's module (the
# emscripten glue), the page's engine (vga-page.js) and the element, in one function so that
# nothing of them but the element becomes a global name.
#
#   cmake -DGLUE=... -DENGINE=... -DELEMENT=... -DOUT=... -P bundle.cmake
file(READ ${GLUE} glue)
file(READ ${ENGINE} engine)
file(READ ${ELEMENT} element)
file(WRITE ${OUT}.part "// <flic-player>: see the element's part below for its use.\n(function () {\nvar vgaParts = {};\n${glue}\n${engine}\n${element}\n})();\n")
file(RENAME ${OUT}.part ${OUT})
