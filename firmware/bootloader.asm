; bootloader.asm - the serial bootloader resident on the Zelvor board
; (PIC18F2550, 20 MHz crystal, 24 MHz CPU clock).
;
; It speaks the host's protocol and nothing else:
;   - after a reset it listens for the handshake byte 0xC1 and answers it
;     with 'K' twice (a non-zero byte, then 'K'); after 1.4 s without a byte
;     from the host it starts the program through the eight bytes the host
;     moved to 0x7F38 (so also 1.4 s after the last frame of a download);
;   - once woken it takes frames until the next reset:
;       code frame   00 AH AL 40 <64 data bytes> checksum
;       EEPROM frame 40 offset data 00 checksum
;     and answers each with 'K'; a frame whose bytes do not add up to 0
;     (mod 256) is not answered, which the host takes as a refusal;
;   - 0xC1 between frames is answered again, for a host that asks twice.
;
; A code frame need not start on a 64-byte boundary, and the host sends
; frames in rising address order, so a frame may begin in the erase block
; the previous one ended in. A block is erased when the first byte for it
; comes since the handshake, and only then; bytes are latched and written a
; 32-byte row at a time. Bytes of an erased block that no frame carries stay
; erased. Blocks from 0x7F40 up are the bootloader's own and are never
; erased or written, whatever a frame carries for them (the host sends
; frames that reach up to 0x7F77).
;
; It lives in 0x7F40-0x7FFF (all 96 instruction words there), the
; space above the relocated vector that the host's jump at 0x0000 leads to.
; The 2550 has no program memory above 0x7FFF, which is why the code counts
; words: a separate kind byte, a wait for the transmitter and an answer to
; a refused frame did not fit.

        list    p=18f2550
        #include <p18f2550.inc>
        errorlevel -302

; The board's clock: a 20 MHz crystal through the 96 MHz PLL, divided by 4
; for the CPU, so 24 MHz and 6 million instructions a second. The watchdog
; is off: nothing here would clear it while the bootloader waits.
        CONFIG  PLLDIV = 5, CPUDIV = OSC3_PLL4, USBDIV = 2
        CONFIG  FOSC = HSPLL_HS, FCMEN = OFF, IESO = OFF
        CONFIG  PWRT = ON, BOR = OFF, VREGEN = OFF
        CONFIG  WDT = OFF, MCLRE = ON, LPT1OSC = OFF, PBADEN = OFF
        CONFIG  CCP2MX = ON, STVREN = ON, LVP = OFF, XINST = OFF, DEBUG = OFF

BOOT            equ     0x7F40  ; where the host's jump at 0x0000 leads
PROGRAM         equ     0x7F38  ; the program's own first eight bytes
HANDSHAKE       equ     0xC1
ACCEPTED        equ     'K'     ; also the non-zero first answer to 0xC1
CPU_CLOCK       equ     D'24000000'     ; Hz, as the configuration above sets it
BAUD            equ     D'115200'
; With BRGH the divisor is CPU_CLOCK / (16 * BAUD) - 1, rounded down: 12,
; which gives 24e6 / (16 * 13) = 115385 baud, 0.16 % fast.
BAUD_DIVISOR    equ     CPU_CLOCK / (D'16' * BAUD) - 1
; Timer0, 16 bits, 1:128 from the 6 MHz instruction clock: 1.4 s without a
; byte from the host starts the program.
SILENCE_TIMER   equ     (1 << TMR0ON) | b'110'
WRITE_ROW       equ     (1 << EEPGD) | (1 << WREN)
ERASE_BLOCK     equ     (1 << EEPGD) | (1 << WREN) | (1 << FREE)

        cblock  0x00
          sum, lastl, lasth
        endc
; After its first byte a frame is received so that its last byte before the
; checksum lands just below a 256-byte boundary, which ends the receiving
; loop: a code frame's address, length and data below 0x200, an EEPROM
; frame's offset, data and 0x00 below 0x300. FSR0H then tells which came.
CODE_FRAME      equ     0x200 - D'67'
CODE_DATA       equ     CODE_FRAME + 3
EEPROM_FRAME    equ     0x300 - D'3'

; A factory-fresh part holds only the bootloader: a reset starts it, and
; without a host it stays in a loop where a program's first eight bytes will
; be. The host replaces both: 0x0000 with its own jump here, 0x7F38 with the
; program's first eight bytes.
        org     0x0000
        goto    boot
        org     PROGRAM
        bra     $

        org     BOOT
boot:
        movlw   SILENCE_TIMER
        movwf   T0CON, A
        bcf     INTCON, TMR0IF, A       ; a reset other than power-on keeps it
        movlw   BAUD_DIVISOR
        movwf   SPBRG, A
        bcf     TRISC, 6, A             ; TX drives its pin only as an output
        movlw   (1 << TXEN) | (1 << BRGH)
        movwf   TXSTA, A
        movlw   (1 << SPEN) | (1 << CREN)
        movwf   RCSTA, A
wait:
        rcall   rx
        xorlw   HANDSHAKE
        bnz     wait
handshake:
        movlw   ACCEPTED
        movwf   TXREG, A                ; two bytes fit: TXREG and the shifter
        setf    lasth, A                ; no block erased since the reset
accept:
        movlw   ACCEPTED
        movwf   TXREG, A
command:
        clrf    sum, A
        rcall   rx
        xorlw   HANDSHAKE
        bz      handshake
        lfsr    0, CODE_FRAME
        tstfsz  sum, A                  ; 0x00 starts a code frame, any other
        lfsr    0, EEPROM_FRAME         ; byte an EEPROM frame (0x40)
frame_byte:
        rcall   rx
        movwf   POSTINC0, A
        tstfsz  FSR0L, A
        bra     frame_byte
        rcall   rx                      ; checksum
        ; A frame that does not add up is not answered: the host takes the
        ; silence as a refusal (an answer byte would cost two more words
        ; than the bootloader's space holds).
        bnz     command
        btfsc   FSR0H, 0, A
        bra     eeprom

        movff   CODE_FRAME, TBLPTRH
        movff   CODE_FRAME + 1, TBLPTRL
        lfsr    0, CODE_DATA
code_byte:
        ; the bootloader's own blocks, and all above them, stay as they are
        movlw   low BOOT
        subwf   TBLPTRL, W, A
        movlw   high BOOT
        subwfb  TBLPTRH, W, A
        bc      accept              ; the row below BOOT is written already
        ; a block is erased when the first byte for it comes, and only then:
        ; frames come in rising order, so a frame may start in the block
        ; the previous one ended in
        movf    TBLPTRL, W, A
        xorwf   lastl, W, A
        andlw   0xC0
        bnz     erase
        movf    TBLPTRH, W, A
        cpfseq  lasth, A
erase:
        rcall   erase_block
        movff   POSTINC0, TABLAT
        tblwt*
        ; the row is written after its last byte (32-byte write rows) or
        ; after the frame's last byte
        comf    TBLPTRL, W, A
        andlw   0x1F
        tstfsz  FSR0L, A
        bnz     next_byte
        rcall   write_row
next_byte:
        tblrd*+
        tstfsz  FSR0L, A
        bra     code_byte
        bra     accept

eeprom:
        movff   EEPROM_FRAME, EEADR
        movff   EEPROM_FRAME + 1, EEDATA
        movlw   (1 << WREN)             ; EEPGD and CFGS clear: data EEPROM
        rcall   memory_write
        bra     accept

erase_block:
        movff   TBLPTRL, lastl
        movff   TBLPTRH, lasth
        movlw   ERASE_BLOCK
        bra     memory_write
write_row:
        movlw   WRITE_ROW
; Runs the write or erase that W selects in EECON1 and waits for its end.
memory_write:
        movwf   EECON1, A
        movlw   0x55
        movwf   EECON2, A
        movlw   0xAA
        movwf   EECON2, A
        bsf     EECON1, WR, A
write_busy:
        btfsc   EECON1, WR, A
        bra     write_busy
        return

; Gives the next byte from the host in W and adds it to sum (Z: the frame so
; far adds up to 0). Silence as long as Timer0 takes to overflow starts the
; program.
rx:
        clrf    TMR0L, A                ; TMR0H takes 0 from its buffer
rx_wait:
        btfsc   INTCON, TMR0IF, A
        bra     PROGRAM
        btfss   PIR1, RCIF, A
        bra     rx_wait
        movf    RCREG, W, A
        addwf   sum, F, A
        return

        end
