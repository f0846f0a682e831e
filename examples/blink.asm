; blink.asm - toggles RB0 forever and, every eighth toggle, gives RB1 a
; short flash, so a board with two LEDs on those pins shows the download
; worked and the program is running.
;
; Program memory only: the image holds no data EEPROM, user ID or
; configuration bytes, so a download of it touches nothing but code.

        list    p=18f2550
        #include <p18f2550.inc>
        ; Every SFR is reached through the access bank (the ", A" operands),
        ; so gpasm's bank reminder for them is noise.
        errorlevel -302

; Loop counters live in access RAM so no BSR setup is needed.
        cblock  0x00
          count_inner
          count_middle
          count_outer
          toggles
        endc

; One delay unit is about 263,000 instruction cycles: about a second with a
; 1 MHz oscillator. A faster clock only makes the board blink faster.
HALF_PERIOD     equ     D'1'
FLASH_LENGTH    equ     D'64'
FLASH_EVERY     equ     D'8'

; The downloader relocates these first eight bytes under the bootloader and
; reaches them from there, so they must hold nothing but the jump to main.
        org     0x0000
        goto    main

        org     0x0020
main:
        ; PORTB comes out of reset as analog inputs on this part; the LEDs
        ; need plain digital outputs.
        movlw   0x0F
        movwf   ADCON1, A
        clrf    LATB, A
        movlw   b'11111100'
        movwf   TRISB, A
        movlw   FLASH_EVERY
        movwf   toggles, A

loop:
        btg     LATB, 0, A
        movlw   HALF_PERIOD
        call    delay
        decfsz  toggles, F, A
        bra     loop

        movlw   FLASH_EVERY
        movwf   toggles, A
        call    flash_rb1
        bra     loop

; A brief pulse, short enough to tell apart from the RB0 blink.
flash_rb1:
        bsf     LATB, 1, A
        call    short_delay
        bcf     LATB, 1, A
        call    short_delay
        return

short_delay:
        movlw   FLASH_LENGTH
        movwf   count_middle, A
sd_middle:
        clrf    count_inner, A
sd_inner:
        decfsz  count_inner, F, A
        bra     sd_inner
        decfsz  count_middle, F, A
        bra     sd_middle
        return

; W = number of units to wait (1..255); a plain busy loop, since the
; example should not depend on timers or interrupts being set up.
delay:
        movwf   count_outer, A
d_outer:
        clrf    count_middle, A
d_middle:
        clrf    count_inner, A
d_inner:
        nop
        decfsz  count_inner, F, A
        bra     d_inner
        decfsz  count_middle, F, A
        bra     d_middle
        decfsz  count_outer, F, A
        bra     d_outer
        return

        end
