// Inside each instance of the viewer's module: the VgaPage that its element gave it, under
// the name by which the program's page functions (platform/web, web/viewer.cpp) reach it.
var vgaPage = Module["vgaPage"];
