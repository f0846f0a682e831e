; control_bytes.asm - compares a table in program memory with its copy in
; data EEPROM and lights RB0 if every byte matches, RB1 at the first byte
; that does not.
;
; The table is made of the bytes a serial port left in cooked mode would
; eat, translate or act on: LF (0x0A), CR (0x0D), XON (0x11), XOFF (0x13),
; NUL (0x00), alone and in runs, plus the other control characters a
; terminal line discipline handles. A download that went through such a port
; leaves RB1 lit, or breaks the program altogether.

        list    p=18f2550
        #include <p18f2550.inc>
        ; Every SFR is reached through the access bank (the ", A" operands),
        ; so gpasm's bank reminder for them is noise.
        errorlevel -302

        cblock  0x00
          remaining
        endc

; One definition for both copies, so they cannot drift apart. Each line
; holds an even number of bytes: db pads an odd line with a 0x00 in program
; memory while de does not, which would shift the two copies against each
; other.
CONTROL_TABLE   macro   dir
        dir     'O', 'K', 0x0D, 0x0A            ; a text line ending
        dir     0x0D, 0x0A, 0x0D, 0x0A          ; line endings back to back
        dir     0x0A, 0x0A, 0x0A, 0x0A          ; runs of each byte on its own
        dir     0x0D, 0x0D, 0x0D, 0x0D
        dir     0x11, 0x11, 0x11, 0x11
        dir     0x13, 0x13, 0x13, 0x13
        dir     0x00, 0x00, 0x00, 0x00
        dir     0x13, 0x11, 0x00, 0x0D, 0x0A, 0x00, 0x11, 0x13  ; interleaved
        ; INTR, EOF, BS, DISCARD, REPRINT, KILL, LNEXT, WERASE
        dir     0x03, 0x04, 0x08, 0x0F, 0x12, 0x15, 0x16, 0x17
        ; SUSP, QUIT, ERASE, and 0xFF which parity marking doubles
        dir     0x1A, 0x1C, 0x7F, 0xFF
        ; high-bit bytes that stripping the eighth bit turns into NUL, LF,
        ; CR and XOFF
        dir     0x80, 0x8A, 0x8D, 0x93
        endm

; main starts at 0x26 so that the reset vector's GOTO encodes as 13 EF 00 F0:
; the eight bytes the downloader moves under the bootloader then hold XOFF
; and NUL too.
        org     0x0000
        goto    main

        org     0x0026
main:
        movlw   0x0F
        movwf   ADCON1, A
        clrf    LATB, A
        movlw   b'11111100'
        movwf   TRISB, A

        movlw   upper pm_table
        movwf   TBLPTRU, A
        movlw   high pm_table
        movwf   TBLPTRH, A
        movlw   low pm_table
        movwf   TBLPTRL, A
        movlw   low ee_table
        movwf   EEADR, A
        movlw   TABLE_LENGTH
        movwf   remaining, A
        bcf     EECON1, EEPGD, A
        bcf     EECON1, CFGS, A

compare:
        tblrd*+
        bsf     EECON1, RD, A
        movf    EEDATA, W, A
        cpfseq  TABLAT, A
        bra     mismatch
        incf    EEADR, F, A
        decfsz  remaining, F, A
        bra     compare

        bsf     LATB, 0, A
        bra     $

mismatch:
        bsf     LATB, 1, A
        bra     $

; Starts mid-record and runs across the 64-byte boundary at 0x0140, so the
; control bytes straddle both a HEX record split and a write block split.
        org     0x0126
pm_table:
        CONTROL_TABLE db
pm_table_end:

TABLE_LENGTH    equ     pm_table_end - pm_table

; The EEPROM copy starts at an odd offset, which program memory cannot do
; (gpasm only places code and db at even addresses), and also crosses 0x40.
        org     0xF00021
ee_table:
        CONTROL_TABLE de

        end
