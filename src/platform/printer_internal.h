// Between the printer, the spooler and the front end; platform only.
#pragma once

// Prints the spooled files (unless the queue is held) and writes out the
// printer's buffer. Called by FrontEndFlush.
void PrinterFlushAll();
// The same, then closes the printer (waiting for a printer command).
void PrinterShutdown();
// Prints the queued files in order and empties the queue, unless held.
void SpoolerPrintQueued();
