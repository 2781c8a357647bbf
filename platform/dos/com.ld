/* A .COM program: one 64 KB segment holding, from offset 100h, the code, the read-only
   data, the constructors' table, the data, then .bss and the stack (neither of which is
   in the file). Above the program segment prefix's 100h bytes everything the program
   addresses is a 16-bit offset in that one segment. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

STACK_BYTES = DEFINED(STACK_BYTES) ? STACK_BYTES : 8192;

SECTIONS
{
  . = 0x100;
  .text : {
    KEEP(*(.text.start))
    *(.text .text.*)
  }
  .rodata : { *(.rodata .rodata.*) }
  .init_array : {
    __init_array_start = .;
    KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
    KEEP(*(.init_array))
    __init_array_end = .;
  }
  .data : { *(.data .data.*) }
  __image_end = .;

  .bss (NOLOAD) : ALIGN(4) {
    __bss_start = .;
    *(.bss .bss.*)
    *(COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  .stack (NOLOAD) : ALIGN(16) {
    . += STACK_BYTES;
    __stack_top = .;
  }
  __program_paragraphs = (__stack_top + 15) / 16;

  /* Sections of dynamic linking, which this program has none of (checked below). */
  .got : { *(.got) *(.igot.*) }
  .got.plt : { *(.got.plt) }
  .plt : { *(.plt) *(.plt.*) *(.iplt) }
  .rel.dyn : { *(.rel.*) }

  /DISCARD/ : {
    *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.fini_array*) *(.dtors*)
    *(.init) *(.fini)
  }
}

ASSERT(SIZEOF(.got) == 0 && SIZEOF(.got.plt) == 0 && SIZEOF(.plt) == 0 && SIZEOF(.rel.dyn) == 0,
       "the program needs dynamic relocations")

ASSERT(__stack_top <= 0xFFF0, "the program, its data and its stack exceed one 64 KB segment")
ASSERT(__image_end - 0x100 <= 0xFF00, "the .COM file exceeds 65,280 bytes")
ASSERT(__bss_start >= __image_end, ".bss overlaps the file's contents")
