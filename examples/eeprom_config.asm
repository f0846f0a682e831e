; eeprom_config.asm - plays a light pattern on PORTB whose steps and speed
; come from data EEPROM. If the EEPROM does not hold the expected header,
; PORTB shows a steady 10101010 instead, so a board tells at a glance
; whether the EEPROM part of a download arrived.
;
; Besides code, the image carries data EEPROM contents, configuration bytes
; and user ID bytes, and its code sits in separate regions with gaps between
; them, to exercise every kind of address a HEX file for this part can hold.

        list    p=18f2550
        #include <p18f2550.inc>
        ; Every SFR is reached through the access bank (the ", A" operands),
        ; so gpasm's bank reminder for them is noise.
        errorlevel -302

; The downloader never writes configuration or user ID bytes; they are here
; because real programs carry them, and a downloader must pass over them.
        CONFIG  PLLDIV = 1, CPUDIV = OSC1_PLL2, USBDIV = 1
        CONFIG  FOSC = INTOSCIO_EC, FCMEN = OFF, IESO = OFF
        CONFIG  PWRT = ON, BOR = OFF, VREGEN = OFF
        CONFIG  WDT = OFF, WDTPS = 32768
        CONFIG  MCLRE = ON, PBADEN = OFF, LPT1OSC = OFF, CCP2MX = ON
        CONFIG  STVREN = ON, LVP = OFF, XINST = OFF, DEBUG = OFF
        CONFIG  CP0 = OFF, CP1 = OFF, CP2 = OFF, CP3 = OFF, CPB = OFF, CPD = OFF
        CONFIG  WRT0 = OFF, WRT1 = OFF, WRT2 = OFF, WRT3 = OFF
        CONFIG  WRTC = OFF, WRTB = OFF, WRTD = OFF
        CONFIG  EBTR0 = OFF, EBTR1 = OFF, EBTR2 = OFF, EBTR3 = OFF, EBTRB = OFF

; A build stamp a programmer could read back: "ZV", version 1.2, build 0x0034.
        __idlocs _IDLOC0, 'Z'
        __idlocs _IDLOC1, 'V'
        __idlocs _IDLOC2, 0x01
        __idlocs _IDLOC3, 0x02
        __idlocs _IDLOC4, 0x00
        __idlocs _IDLOC5, 0x34
        __idlocs _IDLOC6, 0x00
        __idlocs _IDLOC7, 0x00

        cblock  0x00
          step
          steps
          count_inner
          count_middle
          count_outer
        endc

; Byte offsets of the EEPROM header fields, matching the tables at the end.
EE_MAGIC0       equ     0x00
EE_MAGIC1       equ     0x01
EE_STEPS        equ     0x03
EE_SPEED        equ     0x04
EE_PATTERN      equ     0x40

        org     0x0000
        goto    main

        org     0x0020
main:
        movlw   0x0F
        movwf   ADCON1, A
        clrf    LATB, A
        clrf    TRISB, A

        movlw   EE_MAGIC0
        call    ee_read
        xorlw   'Z'
        bnz     no_header
        movlw   EE_MAGIC1
        call    ee_read
        xorlw   'V'
        bnz     no_header

play:
        movlw   EE_STEPS
        call    ee_read
        movwf   steps, A
        clrf    step, A
next_step:
        movf    step, W, A
        addlw   EE_PATTERN
        call    ee_read
        movwf   LATB, A
        call    wait_step
        incf    step, F, A
        movf    step, W, A
        cpfseq  steps, A
        bra     next_step
        bra     play

no_header:
        movlw   b'10101010'
        movwf   LATB, A
        bra     $

; The helpers sit well apart from main so the image has a gap to skip.
        org     0x0400

; W = EEPROM address -> W = the byte stored there.
ee_read:
        movwf   EEADR, A
        bcf     EECON1, EEPGD, A
        bcf     EECON1, CFGS, A
        bsf     EECON1, RD, A
        movf    EEDATA, W, A
        return

; Waits one pattern step; how long comes from the EEPROM speed index, looked
; up in a program memory table so that code reads both memories.
wait_step:
        movlw   EE_SPEED
        call    ee_read
        andlw   0x03
        addlw   low speed_table
        movwf   TBLPTRL, A
        movlw   high speed_table
        movwf   TBLPTRH, A
        movlw   upper speed_table
        movwf   TBLPTRU, A
        tblrd*
        movff   TABLAT, count_outer
w_outer:
        clrf    count_middle, A
w_middle:
        clrf    count_inner, A
w_inner:
        decfsz  count_inner, F, A
        bra     w_inner
        decfsz  count_middle, F, A
        bra     w_middle
        decfsz  count_outer, F, A
        bra     w_outer
        return

; Outer loop counts for speed indexes 0..3. The low-byte-only pointer
; arithmetic above needs the table not to cross a 256-byte page, hence the
; alignment.
        org     0x0480
speed_table:
        db      D'8', D'4', D'2', D'1'

; Data EEPROM: a header at the start, the pattern at 0x40 and a marker in
; the very last cell, so a download has to place bytes at both ends and in
; the middle of the EEPROM, with untouched cells between them.
        org     0xF00000
        de      "ZV"                    ; magic
        de      0x01                    ; layout version
        de      D'8'                    ; pattern steps
        de      0x02                    ; speed index (0 = slowest)
        de      "pattern v1"            ; label for whoever dumps the EEPROM

        org     0xF00040
        de      b'00000001', b'00000010', b'00000100', b'00001000'
        de      b'00010000', b'00100000', b'01000000', b'10000000'

        org     0xF000FF
        de      0xA5

        end
